// Inside the keyed file store: the steps of the ISAM layer (isam.cc) that the
// rebuild uses to give a data file its numbers and index definitions and to
// form the keys of its records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/params.h"

namespace kb {

int isam_choose(const IsamFileDef* def);                     // first file number, -1 if none
int isam_define(int s, unsigned i, const IsamFileDef* def);  // setimap; 0 or isam_err
void isam_undefine(int s);                                   // forgets the indexes of s
// Key of index k from a record image of len bytes (position appended with
// duplicates); its length, 0 for a null key.
int isam_form_key(int k, const uint8_t* rec, size_t len, uint8_t* key, uint32_t pos);
// True when a key of index k takes variable fields (bytes past the fixed part).
bool isam_whole_record(int k);

}  // namespace kb
