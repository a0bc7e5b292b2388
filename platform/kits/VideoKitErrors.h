#pragma once
// The video-call kit's error domain and codes, shared by the kit and its media engine.

namespace kits {

inline constexpr const char* VideoKitErrorDomain = "kits.VideoSession";
enum VideoKitErrorCode : long long {
    VideoKitErrorInvalidSessionId = 1,
    VideoKitErrorAuthorizationFailure = 2,  // no key or no token
    VideoKitErrorNotConnected = 3,
    VideoKitErrorAlreadyConnected = 4,
    VideoKitErrorAlreadyPublishing = 5,
    VideoKitErrorStreamNotFound = 6,
    VideoKitErrorConnectionDropped = 7,
    VideoKitErrorAlreadySubscribed = 8,
};

}  // namespace kits
