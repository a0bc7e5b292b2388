/*
 * Defines the version constants; the header's extern declarations give them the external linkage
 * that const alone would deny.
 */
#include "Zentile/Utility/ZentileVersion.h"

namespace zentile {

const double ZentileVersionNumber = 1.0;
const unsigned char ZentileVersionString[] = "@(#)PROGRAM:Zentile  PROJECT:Zentile-1\n";

}  // namespace zentile
