#pragma once
// Orientations of the interface and of the device, and the masks of supported interface orientations, with the
// platform's raw values.
namespace ui {

enum class InterfaceOrientation : long {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

enum class DeviceOrientation : long {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// Bits: 1 << the interface orientation's raw value.
enum InterfaceOrientationMask : unsigned long {
    InterfaceOrientationMaskPortrait = 1ul << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1ul << 2,
    InterfaceOrientationMaskLandscapeRight = 1ul << 3,
    InterfaceOrientationMaskLandscapeLeft = 1ul << 4,
    InterfaceOrientationMaskLandscape = InterfaceOrientationMaskLandscapeLeft | InterfaceOrientationMaskLandscapeRight,
    InterfaceOrientationMaskAll = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskPortraitUpsideDown |
                                  InterfaceOrientationMaskLandscape,
    InterfaceOrientationMaskAllButUpsideDown = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscape,
};

inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

}  // namespace ui
