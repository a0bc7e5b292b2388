// The viewer's client views: "SelectClientData" puts a view of type "ClientView" into a cell, and
// "UpdateClientViewPosition" stores the position a client gives its picture and passes it to every client. The
// documents those views show are made here too.
#include "ClientViews.h"

#include "Crypto.h"
#include "Rendering.h"
#include "Server.h"
#include "StateTree.h"
#include "Volume.h"
#include "Xml.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace refserver {

namespace {

// Text of blanks only gives an empty string. The cast to unsigned char is needed because tolower
// is undefined for negative values, which bytes above 127 can be where char is signed.
std::string lowerTrimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    std::string out = text.substr(begin, end - begin + 1);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Keeps only the low 16 bits, low byte first; put32 relies on this to write a value in two halves,
// so 0x00010002 becomes 02 00 01 00.
void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The phantom's middle slice at the size.
std::vector<uint8_t> phantomPixels(int width, int height) {
    // The window of 400 around 40 spans the values from -160 to 240. The result has one grey byte
    // per pixel in rows without padding, which the encoders below index as y * width + x.
    ViewState state;
    state.slice = 30;
    state.windowWidth = 400;
    state.windowCenter = 40;
    return renderView(Volume::phantom(), state, width, height);
}

// A growing buffer that libavformat writes into and seeks in (an MP4 writer goes back for its index).
struct MemoryOutput {
    // The offset is where the next write goes and is independent of the size: it can lie inside
    // the bytes after a seek back, or beyond them after a seek forward.
    std::string bytes;
    size_t offset = 0;
};

// Grows the buffer only when a write passes its end. With 100 bytes and the offset at 40, writing
// 8 replaces bytes 40 to 47 and the size stays 100; from offset 96 the size becomes 104. Returning
// the full size tells libavformat that everything was taken.
int writeOutput(void* opaque, uint8_t* buffer, int size) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    if (out->offset + static_cast<size_t>(size) > out->bytes.size()) out->bytes.resize(out->offset + size);
    std::memcpy(&out->bytes[out->offset], buffer, static_cast<size_t>(size));
    out->offset += static_cast<size_t>(size);
    return size;
}

int64_t seekOutput(void* opaque, int64_t offset, int whence) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    // This is a question about the size, not a seek, so the offset must stay where it is.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(out->bytes.size());
    // AVSEEK_FORCE is a flag mixed into whence and has to be masked out before comparing. What is
    // neither SEEK_CUR nor SEEK_END counts from the start.
    int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? static_cast<int64_t>(out->offset)
                   : (whence & ~AVSEEK_FORCE) == SEEK_END ? static_cast<int64_t>(out->bytes.size())
                                                           : 0;
    // A target before the start is refused and leaves the offset alone. One past the end is
    // accepted; the next write fills the gap with zero bytes through its resize.
    if (base + offset < 0) return -1;
    out->offset = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(out->offset);
}

} // namespace

namespace clientviews {

// Runs the libav steps in the order they depend on: open the encoder, write the header, send
// frames, flush, write the trailer. The flag ok carries a failure past the remaining steps to the
// common clean-up at the end. Colour planes are half the size in each direction, so 160 by 120 has
// planes of 80 by 60, and width and height should be even.
std::string encodeVideo(const std::string& container, int width, int height, int frames, int rate) {
    av_log_set_level(AV_LOG_QUIET);
    const AVOutputFormat* format = av_guess_format(container.c_str(), nullptr, nullptr);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (format == nullptr || codec == nullptr) return {};
    MemoryOutput out;
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, format, nullptr, nullptr) < 0) return {};
    const int bufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    AVIOContext* io = avio_alloc_context(buffer, bufferSize, 1, &out, nullptr, writeOutput, seekOutput);
    context->pb = io;
    // Tells libavformat that the I/O context belongs to the caller, which is why it is freed by
    // hand below.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* stream = avformat_new_stream(context, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so the frame's index serves as its timestamp: at rate 30, frame 15 is
    // shown at half a second.
    encoder->time_base = AVRational{1, rate};
    encoder->framerate = AVRational{rate, 1};
    encoder->gop_size = 10;
    encoder->bit_rate = 400000;
    // Formats such as MP4 keep the decoder's setup in the file header instead of in the packets.
    // The encoder has to know this before it is opened.
    if (context->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    // Only a wish: writing the header may choose another time base for the stream, so drain
    // converts every packet's timestamps.
    stream->time_base = encoder->time_base;
    ok = ok && avformat_write_header(context, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    // The encoder may hold frames back, so one sent frame can yield no packet or several. The loop
    // ends when the encoder wants more input or is finished. Writing a packet takes over its data,
    // which leaves the packet free for the next round.
    auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(context, packet);
        }
    };
    for (int i = 0; ok && i < frames; ++i) {
        // The phantom's slices one after the other: every frame differs from the one before.
        ViewState state;
        // Every second slice from 10 on: the 30 frames of phantomVideo cover slices 10 to 68. A
        // longer clip reaches further into the volume.
        state.slice = 10 + i * 2;
        std::vector<uint8_t> grey = renderView(Volume::phantom(), state, width, height);
        // The encoder may still refer to the buffer of the frame before; this gives the frame a
        // buffer of its own in that case, so that picture is not overwritten.
        ok = av_frame_make_writable(frame) >= 0;
        for (int y = 0; ok && y < height; ++y) {
            // Copied row by row because linesize can be larger than the width, while the rendered
            // rows follow each other without a gap.
            std::memcpy(frame->data[0] + static_cast<size_t>(y) * frame->linesize[0], &grey[static_cast<size_t>(y) * width],
                        static_cast<size_t>(width));
        }
        for (int y = 0; ok && y < height / 2; ++y) {
            // 128 is the neutral value of both colour planes, so the picture stays grey.
            std::memset(frame->data[1] + static_cast<size_t>(y) * frame->linesize[1], 128, static_cast<size_t>(width / 2));
            std::memset(frame->data[2] + static_cast<size_t>(y) * frame->linesize[2], 128, static_cast<size_t>(width / 2));
        }
        frame->pts = i;
        ok = ok && avcodec_send_frame(encoder, frame) >= 0;
        drain();
    }
    if (ok) {
        // A null frame ends the input and makes the encoder give out what it held back. Those
        // packets must be written before the trailer, which completes the file.
        avcodec_send_frame(encoder, nullptr);
        drain();
        av_write_trailer(context);
        // The last bytes may still be in the 64 KiB I/O buffer; they have to reach the output
        // before it is returned.
        avio_flush(io);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    // Freed through the context and not through the local pointer, because libavformat may have
    // replaced the buffer meanwhile. It must go before the context that points to it.
    av_freep(&io->buffer);
    avio_context_free(&io);
    avformat_free_context(context);
    // A failure gives an empty string, so a half-written file is not handed on.
    return ok ? out.bytes : std::string();
}

// The lock is held during the encoding, so two first requests at once still make one clip. The
// returned reference stays valid after the lock is gone: a map does not move its entries and
// nothing here erases them. An empty result is kept like any other.
const std::string& phantomVideo(const std::string& mimeType) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard lock(mutex);
    auto found = made.find(mimeType);
    if (found != made.end()) return found->second;
    const std::string container = mimeType == "video/x-msvideo" ? "avi" : mimeType == "video/quicktime" ? "mov" : "mp4";
    // 30 frames at 30 a second give a clip of one second.
    return made[mimeType] = encodeVideo(container, 160, 120, 30, 30);
}

// The header takes 8 bytes, so the pixels start at offset 8 and the directory follows them. A
// picture of 300 by 200 has 60000 bytes of pixels and its directory at 60008.
std::string encodeTiff(const std::vector<uint8_t>& pixels, int width, int height) {
    // Little-endian header, the pixels, then one directory of the tags a baseline reader needs.
    std::string out = "II";
    put16(out, 42);
    const uint32_t dataOffset = 8;
    const uint32_t dataSize = static_cast<uint32_t>(pixels.size());
    // The directory must start at an even offset, so an odd number of pixels gets one padding
    // byte: 15 pixels put it at 8 + 15 + 1 = 24. The padding is not part of dataSize.
    put32(out, dataOffset + dataSize + (dataSize & 1));
    out.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    if (dataSize & 1) out += '\0';
    // Readers expect the tags in ascending order. The whole picture is one strip: its rows are the
    // full height and its byte count is dataSize. Type 4 marks a 32-bit value and type 3 a 16-bit
    // one.
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {
        {256, 4, static_cast<uint32_t>(width)}, {257, 4, static_cast<uint32_t>(height)}, {258, 3, 8}, {259, 3, 1},
        {262, 3, 1}, {273, 4, dataOffset}, {277, 3, 1}, {278, 4, static_cast<uint32_t>(height)}, {279, 4, dataSize},
    };
    put16(out, sizeof entries / sizeof entries[0]);
    for (const auto& entry : entries) {
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, 1);
        // A 16-bit value sits in the first half of the four-byte field and the rest is filled up,
        // so every entry stays 12 bytes long.
        if (entry.type == 3) {
            put16(out, entry.value);
            put16(out, 0);
        } else {
            put32(out, entry.value);
        }
    }
    // Zero as the offset of the next directory says that there is none.
    put32(out, 0);
    return out;
}

std::string encodeBmp(const std::vector<uint8_t>& pixels, int width, int height) {
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 200 needs 600 and takes no padding.
    const uint32_t rowSize = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = rowSize * static_cast<uint32_t>(height);
    std::string out = "BM";
    // 54 is the 14-byte file header plus the 40-byte picture header, which is also where the
    // pixels start. A picture of 200 by 100 gives 54 + 60000 = 60054 bytes.
    put32(out, 54 + imageSize);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, imageSize);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // A positive height in the header means that the bottom row comes first.
    for (int y = height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            // A colour picture: blue rises to the right, so a decoder that drops the channels shows.
            uint8_t grey = pixels[static_cast<size_t>(y) * width + x];
            // The bytes of a pixel are blue, green, red. At width 200, column 100 gets 100 * 255 /
            // 199 = 128. The max keeps a picture one pixel wide from dividing by zero.
            row += static_cast<char>(static_cast<uint8_t>(x * 255 / std::max(1, width - 1)));
            row += static_cast<char>(grey);
            row += static_cast<char>(grey);
        }
        row.resize(rowSize, '\0');
        out += row;
    }
    return out;
}

// An object's number is its index in the vector plus one, and the references in the text depend on
// that order. The page at index i is object 4 + 2i with its contents right behind, so the second
// page is object 6 and its contents object 7.
std::string pdfPages(const std::string& title, int pages) {
    std::string safe;
    for (char c : title) {
        // Parentheses and the backslash have a meaning inside a PDF string, so an unescaped one in
        // the title could end the text early.
        if (c == '(' || c == ')' || c == '\\') safe += '\\';
        safe += c;
    }
    // Objects: 1 catalogue, 2 pages, 3 font, then a page and its contents per page.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        const int pageObject = 4 + 2 * i;
        kids += std::to_string(pageObject) + " 0 R ";
        // A dark band across the top of each page, then its text.
        const std::string stream = "0.2 g 0 700 612 92 re f 0 g BT /F1 24 Tf 72 640 Td (" + safe + " - page " +
                                   std::to_string(i + 1) + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(pageObject + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        // The length counts the stream's own bytes only, without the line break before endstream.
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    // Object 2 was reserved as an empty string, because its list of pages is known only after the
    // loop.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is written: the cross-reference table needs the byte at which
        // each one starts.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The table has one entry more than there are objects, as entry 0 is the head of the free
    // list. Two pages make 7 objects and a table of 8.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        // A table entry must be exactly 20 bytes, line end included, since readers find it by
        // calculation. The blank before the line break is one of them.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string documentBody(const CatalogueDocument& document, std::string& contentType) {
    // The type is passed on as the catalogue spells it, so image/jpg stays image/jpg. Only a kind
    // that none of the branches makes is changed to a plain byte stream.
    contentType = document.mimeType;
    const std::string& type = document.mimeType;
    if (type == "image/jpeg" || type == "image/jpg") return encodeJpeg(phantomPixels(400, 200), 400, 200, 90);
    if (type == "image/tiff" || type == "image/tif") return encodeTiff(phantomPixels(300, 200), 300, 200);
    if (type == "image/bmp") return encodeBmp(phantomPixels(200, 100), 200, 100);
    if (type == "application/pdf") return pdfPages(document.description, document.pages);
    if (type == "image/png") return encodePng(phantomPixels(256, 256), 256, 256);
    if (type == "video/mp4" || type == "video/x-msvideo" || type == "video/quicktime") return phantomVideo(type);
    contentType = "application/octet-stream";
    return "An item of a kind the viewer does not show: " + document.description + "\n";
}

} // namespace clientviews

// Returns false for a type it does not handle and throws when a command of its own names no
// fitting cell or view. It changes the session without taking the lock, so the caller must hold
// it.
bool Server::clientViewCommand(Session& session, const std::string& type, xmlNode* command, Outgoing& outgoing) {
    ViewerSession& viewer = session.viewer;
    xmlNode* root = xmlDocGetRootElement(session.state.get());
    if (type == "SelectClientData") {
        // The cell by its identifier (or, before cells had them, by its view); else the first cell.
        const std::string cell = lowerTrimmed(xml::childText(command, "CellGuid"));
        // Every list the tree holds (a layout change inserts its list beside the one before); the named cell's
        // list is the layout's, else the last one.
        std::vector<xmlNode*> lists;
        for (xmlNode* layout : xml::elementChildren(root, "Layout"))
            for (xmlNode* list : xml::elementChildren(layout, "ImageCellList")) lists.push_back(list);
        std::vector<xmlNode*> entries;
        size_t index = 0;
        bool found = false;
        for (xmlNode* list : lists) {
            auto cells = xml::elementChildren(list);
            for (size_t i = 0; i < cells.size() && !found; ++i) {
                // An empty cell identifier matches at once, which selects the first cell of the
                // first list that has any.
                if (cell.empty() || lowerTrimmed(xml::childText(cells[i], "CellGuid")) == cell ||
                    lowerTrimmed(xml::childText(cells[i], "ViewGuid")) == cell) {
                    entries = cells;
                    index = i;
                    found = true;
                }
            }
        }
        if (!found) throw std::invalid_argument("SelectClientData names a cell the layout does not have");
        const std::string guid = randomGuidText();
        // The counter serves both names and change marks, and each use takes a new number: from 7,
        // the view is named /ClientView8, its entry is marked 9 and the layout 10.
        const std::string name = "/ClientView" + std::to_string(++viewer.changes);
        viewer.viewGuids[name] = guid;
        // The layout in the tree can have more cells than this list, so the index is checked
        // first.
        if (index < viewer.cellViews.size()) viewer.cellViews[index] = name;

        xml::Doc entryDoc = xml::newDocument("Value");
        xmlNode* entry = xmlDocGetRootElement(entryDoc.get());
        xml::addChild(entry, "Type", std::string("ClientView"));
        xml::addChild(entry, "ViewName", name);
        xml::addChild(entry, "Url", xml::childText(command, "Url"));
        xml::addChild(entry, "MimeType", xml::childText(command, "MimeType"));
        // The view starts without an owner and with the whole 0 to 1 square. These elements are
        // the ones UpdateClientViewPosition later modifies.
        xml::addChild(entry, "ClientIdentifier", std::string());
        xml::addChild(entry, "x0", std::string("0"));
        xml::addChild(entry, "y0", std::string("0"));
        xml::addChild(entry, "x1", std::string("1"));
        xml::addChild(entry, "y1", std::string("1"));
        xml::addChild(entry, "Changed", std::to_string(++viewer.changes));

        // The cells as they are, the chosen one now showing the new view.
        xml::Doc listDoc = xml::newDocument("Value");
        xmlNode* list = xmlDocGetRootElement(listDoc.get());
        for (size_t i = 0; i < entries.size(); ++i) {
            // A deep copy owned by the new document: the originals still belong to the session's
            // state, which the diff has yet to change.
            xmlNode* copy = xmlDocCopyNode(entries[i], listDoc.get(), 1);
            xmlAddChild(list, copy);
            if (i != index) continue;
            for (xmlNode* child : xml::elementChildren(copy, "ViewGuid")) {
                xmlNodeSetContent(child, reinterpret_cast<const xmlChar*>(guid.c_str()));
            }
        }
        DiffScriptBuilder diff;
        diff.inserted("/ViewList/GUID-" + guid, entry);
        // One removal for each list found, all with the same path, and then a single insertion.
        // Two lists beside each other are thus reduced to one.
        for (size_t i = 0; i < lists.size(); ++i) diff.removed("/Layout/ImageCellList");
        diff.inserted("/Layout/ImageCellList", list);
        diff.modifiedText("/Layout/Changed", std::to_string(++viewer.changes));
        applyAndBroadcast(session, diff.script(), -1, outgoing);
        return true;
    }
    if (type == "UpdateClientViewPosition") {
        const std::string guid = lowerTrimmed(xml::childText(command, "ViewGuid"));
        const std::string path = "/ViewList/GUID-" + guid;
        xmlNode* entry = guid.empty() ? nullptr : paths::resolve(root, path, false);
        // Checking the type keeps the command from writing position fields into an entry of
        // another kind of view.
        if (entry == nullptr || xml::childText(entry, "Type") != "ClientView") {
            throw std::invalid_argument("UpdateClientViewPosition names no client view");
        }
        DiffScriptBuilder diff;
        for (const char* key : {"x0", "y0", "x1", "y1", "ClientIdentifier"}) {
            diff.modifiedText(path + "/" + key, xml::childText(command, key));
        }
        diff.modifiedText(path + "/Changed", std::to_string(++viewer.changes));
        applyAndBroadcast(session, diff.script(), -1, outgoing);
        return true;
    }
    return false;
}

// Compares the token with the one in the state of each running session, under the lock. An empty
// token is turned away first, since it would match a session whose token element is empty.
bool Server::isRunningSessionDataAccessToken(const std::string& token) {
    if (token.empty()) return false;
    std::lock_guard lock(_mutex);
    for (auto& [key, session] : _sessions) {
        xmlNode* root = session.state ? xmlDocGetRootElement(session.state.get()) : nullptr;
        xmlNode* element = nullptr;
        try {
            // A session whose path cannot be resolved counts as having no token, so the search
            // goes on with the others instead of failing.
            element = root ? paths::resolve(root, "/Collaboration/DataAccessToken", false) : nullptr;
        } catch (const std::exception&) {
            element = nullptr;
        }
        if (element != nullptr && xml::textOr(element) == token) return true;
    }
    return false;
}

} // namespace refserver
