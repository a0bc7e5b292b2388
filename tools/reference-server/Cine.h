#pragma once

#include "Rendering.h"

#include <memory>
#include <string>
#include <vector>

namespace refserver {

struct Connection;

// One frame of a generated frame list: the slice it shows, named by an id of its own.
struct CineFrame {
    std::string id; // 36 lower-case characters
    int slice = 0;
};

// A frame list that "GenerateCine" made: the slices of a view at the time, at one size and in one format.
struct CineList {
    std::string id;   // the client's cine identifier
    std::string path; // where its catalogue lives in the state
    ViewState state;
    int width = 0;
    int height = 0;
    EncoderFormat format;
    std::vector<CineFrame> frames;
};

// Frames a client asked for, rendered outside the server's lock and sent as one "CineFrameBatch" part.
struct CineJob {
    std::shared_ptr<Connection> connection;
    std::string sessionKey;
    std::string destination; // the part's Content-Description
    ViewState state;
    int width = 0;
    int height = 0;
    EncoderFormat format;
    std::vector<CineFrame> frames;
};

} // namespace refserver
