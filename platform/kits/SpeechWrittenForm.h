#pragma once
// What a recognised utterance writes, as a report is written:
// - spoken marks become the marks ("period" and "full stop" ".", "comma" ",", "question mark" "?", "colon" ":",
//   "semicolon" ";", "new line" a line break, "new paragraph" an empty line), a mark joined to the word before
//   it and followed by one blank, a line break by none;
// - a capital starts each sentence: the utterance's first word when it starts one (startsSentence), and the word
//   after ".", "?" or a new paragraph;
// - numbers said before a unit are written in figures with the unit's abbreviation ("three point five
//   centimeters" "3.5 cm", "four by two millimeters" "4 x 2 mm"); "x ray" is "x-ray", and the letters of CT and
//   MRI said apart are the abbreviation;
// - a word unfit for a medical record (kits/SpeechUnfitWords.h) is never written.
// Text typed by the reader never passes through here.
#include <string>

namespace kits::speech {

std::string writtenForm(const std::string& spoken, bool startsSentence = false);

// Whether written text starts with a mark or a line break, and so joins what stands before it without a blank.
bool startsWithMark(const std::string& written);

// Whether what follows text that a section holds starts a sentence: the section is empty (blanks aside), or its
// text ends with ".", "?", "!" or an empty line.
bool endsSentence(const std::string& text);

}  // namespace kits::speech
