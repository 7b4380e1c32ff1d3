#pragma once

namespace toolkit {

/// Installs, once, what screen readers are told about the toolkit's controls: a Label or
/// Panel as static text whose text and value are the caption it shows; a TrackBar as a
/// slider whose value is its amount in percent; a window class built straight on QWidget
/// as a window (frame), not a filler. The toolkit's controls call it; a window class calls
/// it before it is first shown. UI thread only.
void installAccessibility();

}  // namespace toolkit
