"""The frames of an MPEG-1 layer 3 file, for the bench scripts that make
music folders out of the test fixtures."""

RATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
SAMPLES = [44100, 48000, 32000]


def frame_spans(data):
    """(start, end) of each whole frame of data in order; bytes between
    frames (a tag) are passed over."""
    spans = []
    pos = 0
    while pos + 4 <= len(data):
        rate_index, sample_index = data[pos + 2] >> 4, (data[pos + 2] >> 2) & 3
        sync = data[pos] == 0xFF and (data[pos + 1] & 0xE0) == 0xE0
        if not sync or rate_index in (0, 15) or sample_index == 3:
            pos += 1
            continue
        rate = RATES[rate_index] * 1000
        sample = SAMPLES[sample_index]
        padding = (data[pos + 2] >> 1) & 1
        end = pos + 144 * rate // sample + padding
        if end > len(data):
            break
        spans.append((pos, end))
        pos = end
    return spans
