#pragma once

// Fuzz targets for what a server (or a damaged file) can put in front of the parsers. Each takes
// one input and must neither crash, leak nor trip a sanitizer, whatever it holds; errors it reports
// by exception are fine. scripts/fuzz runs each under libFuzzer; tst_fuzzreplay replays the seed
// corpora and every input that ever found a fault in the normal test suite.
#include <cstddef>
#include <cstdint>

using TFuzzTarget = int (*)(const uint8_t* data, size_t size);

int FuzzImapEngine(const uint8_t* data, size_t size);
int FuzzFileListing(const uint8_t* data, size_t size);
int FuzzSubjectText(const uint8_t* data, size_t size);
int FuzzModifiedUtf7(const uint8_t* data, size_t size);
int FuzzDownloadSink(const uint8_t* data, size_t size);
int FuzzSmtpReplies(const uint8_t* data, size_t size);
int FuzzSettingsFile(const uint8_t* data, size_t size);
int FuzzContainer(const uint8_t* data, size_t size);
int FuzzVersionAnswer(const uint8_t* data, size_t size);
int FuzzOAuthAnswer(const uint8_t* data, size_t size);
int FuzzChunkHeader(const uint8_t* data, size_t size);

struct TFuzzTargetEntry {
    const char* Name; // also the name of its corpus folder and of its libFuzzer executable
    TFuzzTarget Run;
};

inline constexpr TFuzzTargetEntry FuzzTargets[] = {
    {"imap_engine", FuzzImapEngine},       {"file_listing", FuzzFileListing},
    {"subject_text", FuzzSubjectText},     {"modified_utf7", FuzzModifiedUtf7},
    {"download_sink", FuzzDownloadSink},   {"smtp_replies", FuzzSmtpReplies},
    {"settings_file", FuzzSettingsFile},   {"container", FuzzContainer},
    {"version_answer", FuzzVersionAnswer}, {"oauth_answer", FuzzOAuthAnswer},
    {"chunk_header", FuzzChunkHeader},
};
