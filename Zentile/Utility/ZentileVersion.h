#pragma once

namespace zentile {
// The framework's exported version constants.
extern const double ZentileVersionNumber;
// A line the what-tool finds: "@(#)PROGRAM:Zentile  PROJECT:<project>-1" and a line feed.
extern const unsigned char ZentileVersionString[];

}  // namespace zentile
