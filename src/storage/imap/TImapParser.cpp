/*
 * Parses one framed reply by recursive descent. TImapParser::parse() makes a Cursor, whose
 * response() reads the tag or marker and then either gives a status line to statusText() or reads
 * data through values(), which calls value() for each item and is entered again by list() for
 * nested ones. These methods share one read position, m_pos, which moves forward except where
 * response(), statusText() and responseCode() set it back to read the same bytes a second time.
 * Failures leave as exceptions that quote the line at that position.
 */
#include "storage/imap/TImapParser.h"

#include "storage/imap/EImapError.h"

#include <QCoreApplication>

namespace {

// Deep enough for any BODYSTRUCTURE a real message has; stops hostile nesting from exhausting the stack.
constexpr int MaxNesting = 200;
// Counted in bytes of the line before control bytes are escaped, so the quoted text can come out
// longer.
constexpr qsizetype MaxQuotedLine = 200;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// RFC 3501 msg-att-static and fetch-att, RFC 3516: the item names a "[" section follows.
bool opensSection(QByteArrayView name) {
    for (const char* keyword : {"BODY", "BODY.PEEK", "BINARY", "BINARY.PEEK", "BINARY.SIZE"}) {
        if (name.compare(QByteArrayView(keyword), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Keeps only a view, so the framed bytes must outlive it. One instance reads one response, as
// m_pos and m_held are not reset.
class Cursor {
public:
    Cursor(QByteArrayView bytes, qint64 budget) : m_bytes(bytes), m_budget(budget) {}

    TImapResponse response();

private:
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    // Past the end this gives NUL, just like a real NUL byte; code that must tell the two apart
    // tests atLineEnd() first.
    char peek() const { return atEnd() ? '\0' : m_bytes[m_pos]; }
    bool atLineEnd() const { return atEnd() || peek() == '\r' || peek() == '\n'; }
    qsizetype sectionClose(qsizetype open);
    [[noreturn]] void fail(const char* reason) const;
    void charge(qint64 bytes);

    void expect(char c, const char* reason);
    void skipSpaces();
    void expectEndOfResponse();
    QByteArray restOfLine();
    QByteArray word();
    void statusText(TImapResponse& r);
    void responseCode(TImapResponse& r);
    ImapValue value(int depth, bool inCode);
    ImapValue list(int depth, bool inCode);
    ImapValue quoted();
    ImapValue literal();
    ImapValue atom(bool inCode);
    void values(QList<ImapValue>& out, int depth, bool inCode, char closer);

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    qint64 m_budget;
    qint64 m_held = 0;
    // [from, to) holds no "]" and ends its line, so a line of unclosed sections is scanned once.
    qsizetype m_unclosedFrom = 0;
    qsizetype m_unclosedTo = 0;
};

void Cursor::fail(const char* reason) const {
    throw TImapParser::grammarError(reason, m_bytes, m_pos);
}

// The "]" on the same line that closes the section opened at open, or -1.
qsizetype Cursor::sectionClose(qsizetype open) {
    // After a failed scan from 10 to a line end at 50, a "[" at 30 is answered here without
    // another scan.
    if (open >= m_unclosedFrom && open < m_unclosedTo)
        return -1;
    qsizetype p = open;
    while (p < m_bytes.size() && m_bytes[p] != '\r' && m_bytes[p] != '\n') {
        if (m_bytes[p] == ']')
            return p;
        ++p;
    }
    m_unclosedFrom = open;
    m_unclosedTo = p;
    return -1;
}

// Counted as values are made, so a reply that would cost too much stops before it has.
void Cursor::charge(qint64 bytes) {
    // The sum is never wound back, so once it is past the budget a later charge throws again.
    // Reaching the budget exactly is allowed.
    m_held += bytes;
    if (m_held > m_budget)
        throw EImapTooLarge(QCoreApplication::translate(
                                "Stowbox", "The server sent a reply that would take more than %1 bytes of "
                                           "memory to hold; such replies are refused: %2")
                                .arg(m_budget)
                                .arg(QString::fromUtf8(TImapParser::quoteLine(m_bytes, m_pos))));
}

void Cursor::expect(char c, const char* reason) {
    if (peek() != c)
        fail(reason);
    ++m_pos;
}

void Cursor::skipSpaces() {
    while (peek() == ' ')
        ++m_pos;
}

// CR and LF are both optional, but nothing may follow them: one call reads one response.
void Cursor::expectEndOfResponse() {
    skipSpaces();
    if (peek() == '\r')
        ++m_pos;
    if (peek() == '\n')
        ++m_pos;
    if (!atEnd())
        fail("unexpected data after the end of the response");
}

QByteArray Cursor::restOfLine() {
    const qsizetype start = m_pos;
    while (!atLineEnd()) {
        if (peek() == '\0')
            fail("NUL byte in a line");
        ++m_pos;
    }
    charge(m_pos - start);
    return m_bytes.sliced(start, m_pos - start).toByteArray();
}

// A bare keyword: tag, status word, code name.
QByteArray Cursor::word() {
    // Stops at a delimiter or control byte without failing, so the result may be empty; callers
    // check it or the byte that follows.
    const qsizetype start = m_pos;
    while (!atLineEnd()) {
        const char c = peek();
        if (c == ' ' || c == '[' || c == ']' || c == '(' || c == ')' || c == '"' || c == '{' ||
            static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            break;
        ++m_pos;
    }
    return m_bytes.sliced(start, m_pos - start).toByteArray();
}

TImapResponse Cursor::response() {
    TImapResponse r;
    if (peek() == '+') {
        ++m_pos;
        // The space is optional, so a bare "+" is a continuation with empty text.
        if (peek() == ' ')
            ++m_pos;
        r.type = TImapResponse::Type::Continuation;
        r.text = restOfLine();
        expectEndOfResponse();
        r.heldBytes = m_held;
        return r;
    }
    if (peek() == '*') {
        ++m_pos;
        expect(' ', "expected a space after \"*\"");
        r.type = TImapResponse::Type::Untagged;
    } else {
        r.type = TImapResponse::Type::Tagged;
        r.tag = word();
        if (r.tag.isEmpty())
            fail("expected a tag, \"*\" or \"+\"");
        expect(' ', "expected a space after the tag");
    }

    const qsizetype wordStart = m_pos;
    const QByteArray first = word().toUpper();
    // "OK" counts as a status only before a space or the line end. BYE and PREAUTH count only when
    // untagged, so a tagged BYE ends in the error below.
    const bool wordEnds = peek() == ' ' || atLineEnd();
    if (wordEnds && (first == "OK" || first == "NO" || first == "BAD" ||
                     (r.type == TImapResponse::Type::Untagged && (first == "BYE" || first == "PREAUTH")))) {
        r.status = first == "OK"    ? TImapResponse::Status::Ok
                   : first == "NO"  ? TImapResponse::Status::No
                   : first == "BAD" ? TImapResponse::Status::Bad
                   : first == "BYE" ? TImapResponse::Status::Bye
                                    : TImapResponse::Status::Preauth;
        statusText(r);
        r.heldBytes = m_held;
        return r;
    }
    if (r.type == TImapResponse::Type::Tagged)
        fail("a tagged response must be OK, NO or BAD");
    // Reads the first word again as a value, so that data[0] holds the keyword, or the number in
    // "* 5 FETCH", which name() and number() look for.
    m_pos = wordStart;
    values(r.data, 0, false, '\0');
    if (r.data.isEmpty())
        fail("empty untagged response");
    expectEndOfResponse();
    r.heldBytes = m_held;
    return r;
}

// resp-text = ["[" resp-text-code "]" SP] text; a missing text is tolerated.
void Cursor::statusText(TImapResponse& r) {
    if (peek() == ' ')
        ++m_pos;
    const qsizetype textStart = m_pos;
    if (peek() == '[')
        responseCode(r);
    // Goes back to the "[" so that text keeps the code. "* OK [UIDVALIDITY 7] done" gives code
    // UIDVALIDITY, one argument 7 and the text "[UIDVALIDITY 7] done"; humanText() relies on the
    // bracket still being there.
    m_pos = textStart;
    r.text = restOfLine();
    expectEndOfResponse();
}

// Entered with m_pos on the "[". It ends past the "]" or, after the fallback, on it; statusText()
// sets the position back either way.
void Cursor::responseCode(TImapResponse& r) {
    ++m_pos;
    r.code = word().toUpper();
    if (r.code.isEmpty())
        fail("empty response code");
    const qsizetype argsStart = m_pos;
    try {
        if (peek() == ' ') {
            ++m_pos;
            values(r.codeArgs, 0, true, ']');
        }
        expect(']', "expected \"]\" after the response code");
    } catch (const EImapError&) {
        // Servers put free text into codes they invent; keep it whole instead of failing.
        r.codeArgs.clear();
        // Starts over and takes all up to the next "]" as a single atom: in "[FOO a)b] hi" the ")"
        // breaks the value grammar, and the one argument becomes "a)b". Charges already made stay
        // counted, so a spent budget still stops the reply in restOfLine().
        m_pos = argsStart;
        if (peek() == ' ')
            ++m_pos;
        const qsizetype start = m_pos;
        while (!atLineEnd() && peek() != ']')
            ++m_pos;
        if (peek() != ']')
            fail("unterminated response code");
        ImapValue raw;
        raw.kind = ImapValue::Kind::Atom;
        raw.text = m_bytes.sliced(start, m_pos - start).toByteArray();
        r.codeArgs.append(std::move(raw));
    }
}

// Space-separated values up to closer (')' or ']'), or to the end of the response when closer is 0.
void Cursor::values(QList<ImapValue>& out, int depth, bool inCode, char closer) {
    for (;;) {
        // Spaces are skipped before the closer is tested, so "( a )" and "()" are both accepted.
        // The closer itself is left for the caller to step over.
        skipSpaces();
        if (closer != '\0' && peek() == closer)
            return;
        if (atLineEnd()) {
            if (closer == ')')
                fail("unterminated parenthesised list");
            if (closer == ']')
                fail("unterminated response code");
            return;
        }
        // Pays for the value's slot before it exists; atom(), quoted() and literal() charge the
        // text on their own.
        charge(TImapParser::ValueCost);
        out.append(value(depth, inCode));
        // The byte after a value is checked here, so "a(b)" is refused while "(a)(b)" gives two
        // lists.
        const char c = peek();
        if (c == ')' && closer != ')')
            fail("unexpected \")\"");
        // Multipart BODYSTRUCTURE puts its parts side by side: "(...)(...)".
        if (c != ' ' && c != closer && !atLineEnd() && !(c == '(' && out.last().isList()))
            fail("expected a space between values");
    }
}

ImapValue Cursor::value(int depth, bool inCode) {
    switch (peek()) {
    case '(':
        return list(depth, inCode);
    case '"':
        return quoted();
    case '{':
        return literal();
    case '~':
        // RFC 3516 literal8: the same length and bytes, which may hold NUL.
        if (m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '{') {
            ++m_pos;
            return literal();
        }
        // A "~" with no "{" after it is an ordinary atom character, as in a mailbox called "~a".
        return atom(inCode);
    case ')':
        fail("unexpected \")\"");
    default:
        return atom(inCode);
    }
}

ImapValue Cursor::list(int depth, bool inCode) {
    // depth is the number of lists already open, so 200 nested lists pass and one more fails
    // before recursing further.
    if (depth >= MaxNesting)
        fail("lists nested too deeply");
    ++m_pos;
    ImapValue v;
    v.kind = ImapValue::Kind::List;
    values(v.items, depth + 1, inCode, ')');
    // values() fails on an unclosed list, so on return m_pos is on the ")".
    ++m_pos;
    return v;
}

// quoted = DQUOTE *QUOTED-CHAR DQUOTE, with "\" escaping quoted-specials.
ImapValue Cursor::quoted() {
    ++m_pos;
    ImapValue v;
    v.kind = ImapValue::Kind::String;
    // start marks the first byte not yet copied; the text is put together from the stretches
    // between backslashes.
    qsizetype start = m_pos;
    for (;;) {
        if (atLineEnd())
            fail("unterminated quoted string");
        const char c = peek();
        if (c == '"')
            break;
        // Copies the stretch before the backslash and drops the backslash. The escaped byte starts
        // the next stretch and is stepped over untested, so an escaped quote does not end the
        // string: "a\"b" gives a"b.
        if (c == '\\') {
            v.text.append(m_bytes.sliced(start, m_pos - start));
            ++m_pos;
            if (atLineEnd())
                fail("unterminated quoted string");
            start = m_pos;
        } else if (c == '\0') {
            fail("NUL byte in a quoted string");
        }
        ++m_pos;
    }
    v.text.append(m_bytes.sliced(start, m_pos - start));
    ++m_pos;
    charge(v.text.size());
    return v;
}

// literal = "{" number "}" CRLF *CHAR8 (the "~" of a literal8 already taken)
ImapValue Cursor::literal() {
    ++m_pos;
    const qsizetype digitsStart = m_pos;
    while (isDigit(peek()))
        ++m_pos;
    const qsizetype digits = m_pos - digitsStart;
    // Eighteen digits fit in a qint64, so the conversion below cannot overflow.
    if (digits == 0 || digits > 18)
        fail("malformed literal length");
    const qint64 size = m_bytes.sliced(digitsStart, digits).toLongLong();
    expect('}', "malformed literal length");
    if (peek() == '\r')
        ++m_pos;
    expect('\n', "a literal length must end its line");
    // Compares with the bytes left over instead of adding size to m_pos, a sum that could grow
    // very large.
    if (size > m_bytes.size() - m_pos)
        fail("literal shorter than announced");
    // Charged before the copy, so a literal over the budget is not allocated.
    charge(size);
    ImapValue v;
    v.kind = ImapValue::Kind::String;
    // Length alone ends the text: quotes, line ends and NUL inside it are plain data.
    v.text = m_bytes.sliced(m_pos, size).toByteArray();
    m_pos += size;
    return v;
}

// Atoms, numbers, NIL, flags (\Seen, \*) and fetch item names with a section (BODY[1.MIME]<0>,
// BODY[HEADER.FIELDS (SUBJECT)]) as one atom. Only the item names that have a section open one
// with "["; anywhere else "[" and an unpaired "]" are ATOM-CHARs (flags "k[1", mailbox names
// "a]b", "a[b").
ImapValue Cursor::atom(bool inCode) {
    const qsizetype start = m_pos;
    bool allDigits = true;
    while (!atLineEnd()) {
        const char c = peek();
        if (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{' || (inCode && c == ']'))
            break;
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            fail("control character in an atom");
        // The name before the "[" decides. In BODY[HEADER.FIELDS (SUBJECT)] the jump past the "]"
        // takes the space and parentheses into the atom, where they would otherwise end it; in
        // "a[b" the "[" is just another character.
        if (c == '[' && opensSection(m_bytes.sliced(start, m_pos - start))) {
            // A body section in brackets: spaces and a header list inside, no nested brackets.
            const qsizetype close = sectionClose(m_pos);
            if (close >= 0) {
                m_pos = close + 1;
                allDigits = false;
                continue;
            }
            // Outside a code an unclosed "[" is taken as an ordinary character. Inside one the
            // failure makes responseCode() fall back to the raw text.
            if (inCode)
                fail("unterminated \"[\" in an atom");
        }
        allDigits = allDigits && isDigit(c);
        ++m_pos;
    }
    const qsizetype length = m_pos - start;
    if (length == 0)
        fail("expected a value");
    charge(length);
    ImapValue v;
    v.text = m_bytes.sliced(start, length).toByteArray();
    // Twenty digits are enough for the largest unsigned 64-bit value, 18446744073709551615. The
    // range is not checked here, so whoever converts the text must test for overflow; longer runs
    // of digits stay atoms.
    if (allDigits && length <= 20) {
        v.kind = ImapValue::Kind::Number;
    } else if (length == 3 && v.text.compare("NIL", Qt::CaseInsensitive) == 0) {
        v.kind = ImapValue::Kind::Nil;
        // NIL ends up with empty text, while a quoted "NIL" is a String and keeps its three
        // letters.
        v.text.clear();
    } else {
        v.kind = ImapValue::Kind::Atom;
    }
    return v;
}

} // namespace

TImapResponse TImapParser::parse(QByteArrayView framed, qint64 budget) {
    return Cursor(framed, budget).response();
}

// Both texts go into one arg() call, which replaces them in a single pass, so a "%2" in the quoted
// line is not taken for a placeholder.
EImapError TImapParser::grammarError(QByteArrayView reason, QByteArrayView framed, qsizetype pos) {
    // The reason names the grammar rule broken, so it stays as it is.
    return EImapError(QCoreApplication::translate(
                          "Stowbox", "The server sent a reply that breaks the IMAP grammar (%1): %2")
                          .arg(QString::fromUtf8(reason), QString::fromUtf8(quoteLine(framed, pos))));
}

QByteArray TImapParser::quoteLine(QByteArrayView framed, qsizetype pos) {
    // pos may equal the size, as when reading ran off the end.
    pos = qBound<qsizetype>(0, pos, framed.size());
    qsizetype start = pos;
    while (start > 0 && framed[start - 1] != '\n')
        --start;
    qsizetype end = pos;
    while (end < framed.size() && framed[end] != '\r' && framed[end] != '\n')
        ++end;
    QByteArray out = "\"";
    // Cut from the start of the line, so a fault beyond the first 200 bytes lies outside the
    // quoted part.
    const qsizetype shown = qMin(end - start, MaxQuotedLine);
    for (qsizetype i = start; i < start + shown; ++i) {
        // Unsigned, because a signed char from 0x80 up would compare below 0x20 and be escaped. A
        // tab becomes "\x09"; UTF-8 bytes stay as they are.
        const unsigned char c = framed[i];
        if (c < 0x20 || c == 0x7f)
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            out += char(c);
    }
    out += '"';
    if (end - start > shown)
        out += " (line cut)";
    return out;
}
