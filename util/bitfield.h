// Flag and bit-field accessors over the raw flag bytes and words of on-disk
// records.  The records keep their flags as plain integers (never C
// bit-fields, whose layout the compiler chooses); these accessors name the
// bits.
//
// Inside a record:
//   BITFIELD_FLAG(Name, word, bit)           bool Name(), set_Name(on)
//   BITFIELD_BITS(Name, word, shift, width)  unsigned Name(), set_Name(v)
// A setter stores the low bits of its value that fit the field (bit 0 for a
// flag), as an assignment to a bit-field of that width would.  The flag
// words are packed members, so they are read and assigned by value (a
// reference to them would be misaligned).
#pragma once

namespace util {

// The width-bit field of word starting at bit shift.
template <typename Word>
constexpr unsigned get_bits(Word word, unsigned shift, unsigned width) {
  return (static_cast<unsigned>(word) >> shift) & ((1u << width) - 1u);
}

// word with its width-bit field at bit shift replaced by the low bits of v.
template <typename Word>
constexpr Word put_bits(Word word, unsigned shift, unsigned width, unsigned v) {
  const unsigned mask = ((1u << width) - 1u) << shift;
  return static_cast<Word>((static_cast<unsigned>(word) & ~mask) | ((v << shift) & mask));
}

}  // namespace util

#define BITFIELD_FLAG(name, word, bit)                                  \
  bool name() const { return util::get_bits(word, bit, 1) != 0; }       \
  void set_##name(unsigned on) { word = util::put_bits(word, bit, 1, on); }
#define BITFIELD_BITS(name, word, shift, width)                              \
  unsigned name() const { return util::get_bits(word, shift, width); }       \
  void set_##name(unsigned v) { word = util::put_bits(word, shift, width, v); }
