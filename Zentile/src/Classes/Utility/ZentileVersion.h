#pragma once
// The framework's exported version constants.
extern const double ZentileVersionNumber;
extern const unsigned char ZentileVersionString[];
