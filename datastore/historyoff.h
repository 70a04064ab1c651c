// For the benchmarks alone (bench/), which measure a save with its history
// against the same save without it: while an object lives, the writes begun
// on this thread record no history (the recorder reads and writes nothing).
// No program and no command uses it.
#pragma once

class HistoryRecordingOff {
public:
    HistoryRecordingOff();
    ~HistoryRecordingOff();
    HistoryRecordingOff(const HistoryRecordingOff&) = delete;
    HistoryRecordingOff& operator=(const HistoryRecordingOff&) = delete;
};
