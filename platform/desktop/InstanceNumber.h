#pragma once
// The number of this running instance of a program among those of the same user on one desktop (the X display, or
// the Wayland one, that the environment names): the lowest one no running instance there holds, from 1. It is held (a lock on a file of its own in $XDG_RUNTIME_DIR, else in the
// temporary directory, named with the user's id) for as long as the object lives, and set free when the process
// ends however it ends, so a number is never held by a program that is gone. The number only tells windows apart;
// nothing is kept in the files. Main thread only.
#include <memory>
#include <string>

namespace ui {

class InstanceNumber {
public:
    // Numbers are tried up to this one; past it (or when no file can be made) the instance counts as number 1.
    static constexpr int kHighest = 64;

    static std::unique_ptr<InstanceNumber> claim(const std::string& program);
    // The file that holds the number on the desktop.
    static std::string pathFor(const std::string& program, const std::string& desktop, int number);
    ~InstanceNumber();
    InstanceNumber(const InstanceNumber&) = delete;
    InstanceNumber& operator=(const InstanceNumber&) = delete;

    int number() const { return _number; }

private:
    InstanceNumber(int number, int fd) : _number(number), _fd(fd) {}
    int _number;
    int _fd;
};

}  // namespace ui
