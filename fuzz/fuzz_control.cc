// Fuzz target: CONTROL.DAT and DOOR.ID as they come in a packet.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/control.h"
#include "util/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  import::Control_Reader reader{TextFile(raw)};
  import::Control_Header header;
  if (reader.read_header(&header) == 0) import::Bbs_Identifier_Usable(header.bbs_id);
  import::Control_User user;
  reader.read_user(&user);
  import::Packet_File_Name(user.remove_file);
  // At most the conferences a packet may list, as the import reads them.
  import::Control_Conference conf;
  for (unsigned i = 0; i < user.conf_count && i < 2000; ++i) reader.read_conference(&conf);
  import::Control_Trailer trailer;
  reader.read_trailer(&trailer);
  import::Packet_File_Name(trailer.welcome);
  reader.rewind_to_conferences();
  reader.read_conference(&conf);

  TextFile door(raw);
  import::Door_Settings settings;
  import::Apply_Door_Id(door, &settings);
  return 0;
}
