#pragma once
// Classes whose objects are kept in keyed archives, and the registry through which the unarchiver makes them.
//
// A class that is archived derives from KeyedCoding: it names itself as the archive records it and encodes its
// keys. It registers a decoder under the same name, once, before the first archive holding it is read; the
// composition of the layer that owns the class does that at the program's start, so neither the archiver nor the
// unarchiver ever names an application class. The unarchiver makes only the
// platform's own kinds and the registered classes; any other class name refuses the archive.
// The registry is safe on any thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace base {

class KeyedArchiver;
class KeyedUnarchiver;

// Objects nested deeper than this (arrays in arrays, objects in objects) are neither written nor read, so a
// damaged or hostile archive cannot exhaust the stack.
inline constexpr int KeyedArchiveMaximumDepth = 256;

class KeyedCoding {
public:
    virtual ~KeyedCoding() = default;
    // The class name recorded in the archive; the registered decoder's name.
    virtual std::string classNameForKeyedArchiver() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Reads one object's keys from the coder (initWithCoder:). Throwing a base::Exception, or calling the coder's
// failWithReason, refuses the whole archive.
using KeyedDecoder = std::function<std::shared_ptr<Object>(KeyedUnarchiver& coder)>;

class KeyedArchiveRegistry {
public:
    // Registers (or replaces) the decoder of a class. The platform's own class names (NSArray, NSURL, ...) are
    // not open to registration: raises NSInvalidArgumentException.
    static void registerClass(const std::string& className, KeyedDecoder decoder);
    // The decoder, or an empty function for a class nobody registered.
    static KeyedDecoder decoderForClass(const std::string& className);
    static bool isPlatformClass(const std::string& className);
};

}  // namespace base
