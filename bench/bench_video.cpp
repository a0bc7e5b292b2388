// A 512 x 512, 30 fps clip played in the document view on a stepped display link and a virtual clock: the time
// per shown frame (demuxing, decoding and conversion on the player's thread, the layer update on this one), beside
// a raw libavcodec decode of the same packets, frame by frame. A frame shown in well under 33.3 ms holds the clip's
// rate.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "../platform/tests/support/VideoClips.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/DocumentView.h"
#include "platform/graphics/Image.h"
#include "platform/documents/VideoPlayer.h"

namespace {

constexpr int kSide = 512;
constexpr int kRate = 30;
constexpr int kFrames = 90;

const std::string& clip() {
    static const std::string bytes = testclips::encodeClip("mp4", kSide, kSide, kFrames, kRate);
    return bytes;
}

void BM_DocumentViewFramePerFrame(benchmark::State& state) {
    auto clock = base::VirtualClock::create();
    base::Clock::install(clock);
    ui::DisplayLink::setSteppedByHand(true);
    std::shared_ptr<ui::DocumentView> view;
    auto start = [&] {
        view = ui::DocumentView::create({0, 0, kSide, kSide});
        view->loadData(base::Data(std::string_view(clip())), "video/mp4");
        base::RunLoop::main().runUntil([&] { return view->firstFrameShown(); }, 30);
        view->play();
    };
    start();
    std::int64_t shown = 0;
    for (auto _ : state) {
        if (view->reachedEnd()) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
        const auto before = view->displayedFrame();
        clock->advance(1.0 / kRate);
        // The frame due now, as soon as the player has it.
        while (view->displayedFrame() == before && !view->reachedEnd()) {
            // The player's thread fills its queue on its own: this thread only looks again.
            ui::DisplayLink::stepDisplay();
        }
        benchmark::DoNotOptimize(view->displayedFrame().get());
        ++shown;
    }
    state.SetItemsProcessed(shown);
    view.reset();
    ui::DisplayLink::setSteppedByHand(false);
    base::Clock::install(nullptr);
}
BENCHMARK(BM_DocumentViewFramePerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same packets, read once, decoded one after the other into frames and dropped.
void BM_RawLibavcodecDecode(benchmark::State& state) {
    struct Input {
        const std::string* bytes;
        std::size_t offset = 0;
    } input{&clip(), 0};
    auto read = [](void* opaque, std::uint8_t* buffer, int size) -> int {
        auto* in = static_cast<Input*>(opaque);
        if (in->offset >= in->bytes->size()) return AVERROR_EOF;
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size), in->bytes->size() - in->offset));
        std::memcpy(buffer, in->bytes->data() + in->offset, static_cast<std::size_t>(n));
        in->offset += static_cast<std::size_t>(n);
        return n;
    };
    auto seek = [](void* opaque, std::int64_t offset, int whence) -> std::int64_t {
        auto* in = static_cast<Input*>(opaque);
        if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(in->bytes->size());
        const int from = whence & ~AVSEEK_FORCE;
        const std::int64_t base = from == SEEK_CUR ? static_cast<std::int64_t>(in->offset)
                                  : from == SEEK_END ? static_cast<std::int64_t>(in->bytes->size()) : 0;
        in->offset = static_cast<std::size_t>(base + offset);
        return base + offset;
    };
    auto* buffer = static_cast<unsigned char*>(av_malloc(65536));
    AVIOContext* io = avio_alloc_context(buffer, 65536, 0, &input, read, nullptr, seek);
    AVFormatContext* format = avformat_alloc_context();
    format->pb = io;
    avformat_open_input(&format, nullptr, nullptr, nullptr);
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    std::vector<AVPacket*> packets;
    for (AVPacket* packet = av_packet_alloc(); av_read_frame(format, packet) >= 0; packet = av_packet_alloc()) {
        if (packet->stream_index == stream)
            packets.push_back(packet);
        else
            av_packet_free(&packet);
    }
    AVFrame* frame = av_frame_alloc();
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == packets.size()) {
            avcodec_flush_buffers(decoder);
            next = 0;
        }
        avcodec_send_packet(decoder, packets[next++]);
        while (avcodec_receive_frame(decoder, frame) == 0) {
            benchmark::DoNotOptimize(frame->data[0]);
            av_frame_unref(frame);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    av_frame_free(&frame);
    for (AVPacket* packet : packets) av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
}
BENCHMARK(BM_RawLibavcodecDecode)->Unit(benchmark::kMillisecond);

// A 3840 x 2160 clip standing still in a view (its first frame shown): the bytes of decoded frames it holds, and the
// time the main thread spends letting its player go.
const std::string& clip4K() {
    static const std::string bytes = testclips::encodeClip("mp4", 3840, 2160, 24, 24);
    return bytes;
}

void BM_StillClip4KHeldFramesAndRelease(benchmark::State& state) {
    double heldBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = ui::DocumentView::create({0, 0, 1000, 800});
        view->loadData(base::Data(std::string_view(clip4K())), "video/mp4");
        base::RunLoop::main().runUntil(
            [&] { return view->firstFrameShown() && view->videoPlayer()->isDecoderIdle(); }, 60);
        const auto& frame = view->displayedFrame();
        heldBytes = static_cast<double>(view->videoPlayer()->queuedBytes() + frame->bytesPerRow() * frame->height());
        state.ResumeTiming();
        view->loadHTMLString("");  // lets the player go
    }
    state.counters["held_frame_bytes"] = heldBytes;
}
BENCHMARK(BM_StillClip4KHeldFramesAndRelease)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
