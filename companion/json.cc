// The JSON writer of mbtool.
#include "companion/json.h"

#include <cstdio>

namespace companion {

// Builds JSON text by appending to one string, out_, and settles commas in a single place.
// Whatever starts an element, be it a key, a value or an opening bracket, first calls separate(),
// which looks at after_key_ and at first_, a stack with one flag per open container. Strings and
// member names pass through Json_Quote, which escapes quotes, backslashes and control bytes but
// leaves bytes from 0x80 up unchanged, so UTF-8 survives. Each end call needs its own earlier
// begin call, because it pops that flag.
std::string Json_Quote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

void Json_Writer::separate() {
  // A value right after its key takes no comma, since key() has already placed the one before the
  // member: {"a":1,"b":2} gets a single comma, ahead of "b".
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

Json_Writer& Json_Writer::begin_object() {
  separate();
  out_.push_back('{');
  // Pushed after separate(), which must still see the parent's flag.
  first_.push_back(true);
  return *this;
}

Json_Writer& Json_Writer::end_object() {
  first_.pop_back();
  out_.push_back('}');
  return *this;
}

Json_Writer& Json_Writer::begin_array() {
  separate();
  out_.push_back('[');
  first_.push_back(true);
  return *this;
}

Json_Writer& Json_Writer::end_array() {
  first_.pop_back();
  out_.push_back(']');
  return *this;
}

Json_Writer& Json_Writer::key(std::string_view name) {
  separate();
  out_ += Json_Quote(name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

Json_Writer& Json_Writer::value(std::string_view text) {
  separate();
  out_ += Json_Quote(text);
  return *this;
}

Json_Writer& Json_Writer::value(int64_t number) {
  separate();
  out_ += std::to_string(number);
  return *this;
}

Json_Writer& Json_Writer::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  return *this;
}

Json_Writer& Json_Writer::null() {
  separate();
  out_ += "null";
  return *this;
}

}  // namespace companion
