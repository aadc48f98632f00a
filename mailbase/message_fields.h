// Setters with which the programs fill a message record field by field,
// the text checksum, and the writer of a message stream (records one after
// another in a plain file: 255-byte header, then exactly Text_size bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mailbase/records.h"
#include "platform/file.h"

void SK2_NewMsg(t_SK2_Msg* msg);  // clears the header, keeps the text
void SK2_SetBBS(t_SK2_Msg* msg, const char* id);
void SK2_MsgNumber(t_SK2_Msg* msg, int32_t n);
void SK2_MsgReferNumber(t_SK2_Msg* msg, int32_t n);
void SK2_MsgConference(t_SK2_Msg* msg, uint16_t n);
void SK2_SKMsgConference(t_SK2_Msg* msg, uint16_t n);
void SK2_MsgSize(t_SK2_Msg* msg, uint16_t n);
void SK2_NumLines(t_SK2_Msg* msg, uint16_t n);
void SK2_MsgType(t_SK2_Msg* msg, uint16_t code);
void SK2_DateRcvd(t_SK2_Msg* msg, uint16_t packed_date);
uint16_t SK2_MsgDate(t_SK2_Msg* msg, int year, int month, int day);
uint16_t SK2_MsgTime(t_SK2_Msg* msg, int hour, int minute, int second);
void SK2_MsgRead(t_SK2_Msg* msg, int on);
void SK2_MsgPrivate(t_SK2_Msg* msg, int on);
void SK2_MsgEcho(t_SK2_Msg* msg, int on);
void SK2_MsgDead(t_SK2_Msg* msg, int on);
void SK2_MsgHasReplies(t_SK2_Msg* msg, int on);
void SK2_PersonalMsg(t_SK2_Msg* msg, int on);
// Name and subject fields: at most limit characters (45 / 50 at most),
// leading then trailing blanks removed.
void SK2_MsgTo(t_SK2_Msg* msg, const char* text, int limit);
void SK2_MsgFrom(t_SK2_Msg* msg, const char* text, int limit);
void SK2_MsgSubject(t_SK2_Msg* msg, const char* text, int limit);
void SK2_SetOrigin(t_SK2_Msg* msg, const char* text);
void SK2_SetDestination(t_SK2_Msg* msg, const char* text);
// CRC-16 (start 0) of the Text_size bytes of text into Hdr_CRC; returns it.
uint16_t SK2_CRC(t_SK2_Msg* msg, const char* text);
// Header then Text_size bytes of text; 0, or -1 when a write came up short.
int SK2_WriteMsgStream(const t_SK2_Msg* msg, const char* text, platform::File& file);

// Text helpers shared by the mail base: copy at most n characters into a
// field of size bytes (always terminated); strip blanks in place.
void MB_CopyField(char* field, size_t size, const char* text, size_t n);
// The whole field zeroed, then text copied in, cut to size - 1 characters.
void MB_SetField(char* field, size_t size, const std::string& text);
void MB_Trim(char* text);
void MB_TrimRight(char* text);
