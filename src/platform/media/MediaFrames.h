#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace kestrove::platform {

// Reads pictures of a video's first moving-picture stream at chosen times, upright (the
// stream's display turn applied once) and at its shown size or fitted within a limit. Times
// asked for in increasing order decode forward without seeking again, so a run of frames
// costs one pass over the stream.
class FrameGrabber final {
public:
    // None when the file has no decodable moving picture. `fitWithin` bounds the upright
    // size, aspect kept and never enlarged; an empty size keeps the shown size.
    static std::unique_ptr<FrameGrabber> open(const QString& path, QSize fitWithin = {});
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // The size of every picture this grabber returns.
    QSize frameSize() const;

    // The picture for a time in seconds from the start of the file: the first frame that
    // starts within [seconds - before, seconds + after]; when no frame starts there, the frame
    // on display at that time; at or past the end, the last frame. A null image when nothing
    // could be decoded.
    QImage grab(double seconds, double before, double after);

    struct State;

private:
    explicit FrameGrabber(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace kestrove::platform
