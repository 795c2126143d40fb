#pragma once

#include <QDateTime>
#include <QJsonValue>

class QCommandLineOption;
class TCliContext;
struct TFileInfo;

// --json: what a command lists as one JSON document, for scripts. Names are the stored names
// exactly (JSON escapes what needs escaping), sizes are numbers (null when unknown), dates are
// ISO 8601 in UTC.
QCommandLineOption JsonOption();

// The message's Date field; invalid when it has none or it does not parse.
QDateTime MessageDate(const TFileInfo& file);

// {"name", "size", "date"}, and for a set of chunks {"chunks": {"count", "missing"}}.
QJsonValue FileJson(const TFileInfo& file);

// The document on standard output, ending in a line break.
void PrintJson(TCliContext& context, const QJsonValue& document);
