#pragma once
// What a recognised utterance writes: its words, with spoken marks turned into the marks themselves ("period" ".",
// "comma" ",", "new line" a line break, "new paragraph" an empty line), a mark joined to the word before it.
#include <string>

namespace kits::speech {

std::string writtenForm(const std::string& spoken);

// Whether written text starts with a mark or a line break, and so joins what stands before it without a blank.
bool startsWithMark(const std::string& written);

}  // namespace kits::speech
