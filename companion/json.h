// A small JSON writer for the --json output of mbtool: objects, arrays,
// UTF-8 strings (escaped as JSON requires), integers and booleans.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace companion {

class Json_Writer {
 public:
  Json_Writer& begin_object();
  Json_Writer& end_object();
  Json_Writer& begin_array();
  Json_Writer& end_array();
  // Member name inside an object; the next value belongs to it.
  Json_Writer& key(std::string_view name);
  Json_Writer& value(std::string_view text);
  Json_Writer& value(const char* text) { return value(std::string_view(text)); }
  Json_Writer& value(int64_t number);
  Json_Writer& value(int number) { return value(static_cast<int64_t>(number)); }
  Json_Writer& value(unsigned number) { return value(static_cast<int64_t>(number)); }
  Json_Writer& value(bool flag);
  Json_Writer& null();
  // Shorthands for one member.
  template <typename T>
  Json_Writer& field(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }
  // The document, ended with a line feed.
  std::string str() const { return out_ + "\n"; }

 private:
  void separate();
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool after_key_ = false;
};

// A JSON string literal of UTF-8 text.
std::string Json_Quote(std::string_view text);

}  // namespace companion
