// Response parser: raw lines in, typed values out, no socket.
#include "storage/imap/EImapError.h"
#include "storage/imap/TImapParser.h"

#include <QTest>

#include <malloc.h>

namespace {

// Renders a value as text, recursing into lists. Strings get quotes but no escaping, so an
// expected dump may show a bare quote inside a string. Atoms and numbers come out alike, so a test
// that cares about the kind must look at the value itself.
QByteArray dump(const ImapValue& v) {
    switch (v.kind) {
    case ImapValue::Kind::Nil:
        return "NIL";
    case ImapValue::Kind::Atom:
    case ImapValue::Kind::Number:
        return v.text;
    case ImapValue::Kind::String:
        return '"' + v.text + '"';
    // Items are joined by one space whatever the wire had, so two adjacent lists sent as "(a)(b)"
    // are dumped as "(a) (b)".
    case ImapValue::Kind::List: {
        QByteArrayList parts;
        for (const ImapValue& item : v.items)
            parts << dump(item);
        return '(' + parts.join(' ') + ')';
    }
    }
    // The switch has no default label, so a compiler can warn about a kind that is not handled;
    // this return covers a value outside the enumeration.
    return {};
}

// Joins top-level values without the parentheses a list would get; no values give an empty string.
QByteArray dumpValues(const QList<ImapValue>& values) {
    QByteArrayList parts;
    for (const ImapValue& v : values)
        parts << dump(v);
    return parts.join(' ');
}

// One readable line per response: "<* | tag | +> <status> [CODE args] «text»" or "* data: values".
QByteArray dump(const TImapResponse& r) {
    QByteArray out = r.type == TImapResponse::Type::Continuation ? "+"
                     : r.type == TImapResponse::Type::Tagged     ? r.tag
                                                                 : "*";
    // A continuation has neither status nor data, so it must leave here before the two branches
    // below. Its text is shown whole, as no response code is split from it.
    if (r.type == TImapResponse::Type::Continuation)
        return out + " «" + r.text + "»";
    if (!r.isStatus())
        return out + " data: " + dumpValues(r.data);
    // Indexed by the numeric value of the status, so the order here must follow the enumeration: 1
    // is OK, 5 is PREAUTH. A new or moved enumerator needs the same change here.
    static const char* names[] = {"-", "OK", "NO", "BAD", "BYE", "PREAUTH"};
    out += ' ';
    out += names[int(r.status)];
    if (!r.code.isEmpty()) {
        out += " [" + r.code;
        // The space depends on there being arguments, so a bare code is dumped as
        // "[ALREADYEXISTS]" with nothing before the bracket.
        if (!r.codeArgs.isEmpty())
            out += ' ' + dumpValues(r.codeArgs);
        out += ']';
    }
    // humanText() leaves out the bracketed code that was just printed; r.text would show it a
    // second time.
    return out + " «" + r.humanText() + "»";
}

} // namespace

// Qt Test finds the slots by name: one ending in _data fills a table, and the slot of the same
// name without the ending then runs once per row, reading its columns with QFETCH.
class TestImapParser : public QObject {
    Q_OBJECT

private slots:
    void parsesResponses_data();
    void parsesResponses();
    void keepsFullStatusText();
    void numberAndName();
    void bracketOpensOnlySections_data();
    void bracketOpensOnlySections();
    void rejectsMalformed_data();
    void rejectsMalformed();
    void rejectsHostileNesting();
    void countsWhatItHolds_data();
    void countsWhatItHolds();
};

// Each row pairs the bytes of one response with its dump. What the dump hides, such as number
// against atom or the exact end of an atom, is checked in the slots further down. The row with a
// NUL byte needs QByteArrayLiteral, because a QByteArray built from a plain C string stops at the
// first NUL.
void TestImapParser::parsesResponses_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("expected");

    // Status responses and their codes.
    QTest::newRow("uidvalidity") << QByteArray("* OK [UIDVALIDITY 3857529045] UIDs valid\r\n")
                                 << QByteArray("* OK [UIDVALIDITY 3857529045] «UIDs valid»");
    // The sets stay single atoms as sent; the parser does not expand 319:320 into its members.
    QTest::newRow("copyuid") << QByteArray("C7 OK [COPYUID 38505 304,319:320 3956:3958] Done\r\n")
                             << QByteArray("C7 OK [COPYUID 38505 304,319:320 3956:3958] «Done»");
    QTest::newRow("permanentflags") << QByteArray("* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Limited\r\n")
                                    << QByteArray("* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] «Limited»");
    QTest::newRow("capability code") << QByteArray(
                                            "* OK [CAPABILITY IMAP4rev1 LITERAL+ AUTH=PLAIN] Ready\r\n")
                                     << QByteArray("* OK [CAPABILITY IMAP4rev1 LITERAL+ AUTH=PLAIN] «Ready»");
    QTest::newRow("code without args") << QByteArray("C2 NO [ALREADYEXISTS] Mailbox exists\r\n")
                                       << QByteArray("C2 NO [ALREADYEXISTS] «Mailbox exists»");
    // The quote is never closed before the bracket. That must not fail the response: the argument
    // comes back as it was sent and the code still ends at "]".
    QTest::newRow("code of free text") << QByteArray("* NO [X-ODD \"half quoted] text\r\n")
                                       << QByteArray("* NO [X-ODD \"half quoted] «text»");
    QTest::newRow("bye") << QByteArray("* BYE Autologout; idle for too long\r\n")
                         << QByteArray("* BYE «Autologout; idle for too long»");
    QTest::newRow("preauth") << QByteArray("* PREAUTH IMAP4rev1 server logged in as Smith\r\n")
                             << QByteArray("* PREAUTH «IMAP4rev1 server logged in as Smith»");
    QTest::newRow("bad") << QByteArray("C3 BAD Command unknown\r\n")
                         << QByteArray("C3 BAD «Command unknown»");
    // The line may end right after the status, with no space, and the text is then empty.
    QTest::newRow("no text") << QByteArray("C1 OK\r\n") << QByteArray("C1 OK «»");
    // The status is matched without regard to case, while the tag keeps the case it was sent in.
    QTest::newRow("lower case status") << QByteArray("c4 ok done\r\n") << QByteArray("c4 OK «done»");
    QTest::newRow("bare LF") << QByteArray("C5 OK fine\n") << QByteArray("C5 OK «fine»");

    // Continuation requests.
    QTest::newRow("continuation") << QByteArray("+ Ready for literal data\r\n")
                                  << QByteArray("+ «Ready for literal data»");
    QTest::newRow("bare continuation") << QByteArray("+\r\n") << QByteArray("+ «»");

    // Untagged data.
    QTest::newRow("exists") << QByteArray("* 23 EXISTS\r\n") << QByteArray("* data: 23 EXISTS");
    QTest::newRow("search") << QByteArray("* SEARCH 2 84 882\r\n") << QByteArray("* data: SEARCH 2 84 882");
    QTest::newRow("empty search") << QByteArray("* SEARCH\r\n") << QByteArray("* data: SEARCH");
    // The space before the line end must not produce an extra, empty value.
    QTest::newRow("search trailing space")
        << QByteArray("* SEARCH 1 2 \r\n") << QByteArray("* data: SEARCH 1 2");
    // The parser undoes the escapes: a backslash before a quote or another backslash goes away,
    // and the dump does not put it back.
    QTest::newRow("quoted escapes") << QByteArray("* LIST (\\Noselect) \"/\" \"_SB/a \\\"b\\\" \\\\c\"\r\n")
                                    << QByteArray("* data: LIST (\\Noselect) \"/\" \"_SB/a \"b\" \\c\"");
    // The seven bytes after the announcing line are the name, space included. A literal becomes
    // the same String kind as a quoted string, so callers need not tell them apart.
    QTest::newRow("literal name") << QByteArray("* LIST () \"/\" {7}\r\n_SB/x y\r\n")
                                  << QByteArray("* data: LIST () \"/\" \"_SB/x y\"");
    QTest::newRow("nil delimiter") << QByteArray("* LIST (\\HasNoChildren) nil INBOX\r\n")
                                   << QByteArray("* data: LIST (\\HasNoChildren) NIL INBOX");
    // Quotes make it a name that happens to read NIL; the row before has the unquoted form, which
    // is the nil value in either case.
    QTest::newRow("quoted NIL is a string")
        << QByteArray("* LIST () \"/\" \"NIL\"\r\n") << QByteArray("* data: LIST () \"/\" \"NIL\"");
    // The first line end closes the announcement of {0}, the second closes the response, so both
    // are needed although the literal has no bytes.
    QTest::newRow("empty string and empty literal")
        << QByteArray("* X \"\" {0}\r\n\r\n") << QByteArray("* data: X \"\" \"\"");
    QTest::newRow("eight-bit quoted") << QByteArray("* LIST () \"/\" \"_SB/\xc3\xa4\"\r\n")
                                      << QByteArray("* data: LIST () \"/\" \"_SB/\xc3\xa4\"");
    QTest::newRow("namespace") << QByteArray("* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n")
                               << QByteArray("* data: NAMESPACE ((\"\" \"/\")) NIL NIL");
    // The literal takes exactly ten bytes: six of "A: (b)" and two line ends. Its parentheses and
    // line breaks are content and must not close the list or the response. The section name keeps
    // its inner space and list as one atom.
    QTest::newRow("fetch section with list")
        << QByteArray("* 12 FETCH (FLAGS (\\Seen) UID 7 BODY[HEADER.FIELDS (SUBJECT FROM)] {10}\r\nA: "
                      "(b)\r\n\r\n)\r\n")
        << QByteArray("* data: 12 FETCH (FLAGS (\\Seen) UID 7 BODY[HEADER.FIELDS (SUBJECT FROM)] \"A: "
                      "(b)\r\n\r\n\")");
    // The offset in angle brackets belongs to the same atom as the section before it.
    QTest::newRow("partial section") << QByteArray("* 5 FETCH (BODY[2]<0> {3}\r\nabc)\r\n")
                                     << QByteArray("* data: 5 FETCH (BODY[2]<0> \"abc\")");
    // The second literal is the four bytes "{1}" and a carriage return. They look like another
    // announcement but must be taken as content, which works because literals are read by length.
    QTest::newRow("two literals") << QByteArray(
                                         "* 5 FETCH (RFC822.HEADER {2}\r\nab BODY[1] {4}\r\n{1}\r)\r\n")
                                  << QByteArray("* data: 5 FETCH (RFC822.HEADER \"ab\" BODY[1] \"{1}\r\")");
    QTest::newRow("multipart bodystructure")
        << QByteArray("* 1 FETCH (BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"us-ascii\") NIL NIL "
                      "\"7BIT\" 10 1 "
                      "NIL NIL NIL)(\"APPLICATION\" \"OCTET-STREAM\" (\"NAME\" \"a.crp\") NIL NIL \"BASE64\" "
                      "100 NIL "
                      "NIL NIL) \"MIXED\" (\"BOUNDARY\" \"=_x\") NIL NIL))\r\n")
        << QByteArray(
               "* data: 1 FETCH (BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"us-ascii\") NIL NIL "
               "\"7BIT\" "
               "10 1 NIL NIL NIL) (\"APPLICATION\" \"OCTET-STREAM\" (\"NAME\" \"a.crp\") NIL NIL \"BASE64\" "
               "100 NIL NIL NIL) \"MIXED\" (\"BOUNDARY\" \"=_x\") NIL NIL))");
    QTest::newRow("capability data") << QByteArray("* CAPABILITY IMAP4rev1 UIDPLUS MOVE\r\n")
                                     << QByteArray("* data: CAPABILITY IMAP4rev1 UIDPLUS MOVE");

    // "]" is an ASTRING-CHAR: a mailbox name may hold it unpaired, as Dovecot sends "x]y".
    QTest::newRow("mailbox atom with ]") << QByteArray("* LIST (\\HasNoChildren) \"/\" x]y\r\n")
                                         << QByteArray("* data: LIST (\\HasNoChildren) \"/\" x]y");
    QTest::newRow("mailbox atom starting with ]")
        << QByteArray("* LIST () \"/\" ]a]]\r\n") << QByteArray("* data: LIST () \"/\" ]a]]");
    QTest::newRow("lsub atom with ] and section-like [")
        << QByteArray("* LSUB () \".\" INBOX.a]b[c]\r\n") << QByteArray("* data: LSUB () \".\" INBOX.a]b[c]");
    QTest::newRow("mailbox atom with unpaired [")
        << QByteArray("* LIST (\\HasNoChildren) \"/\" _SB/a[b\r\n")
        << QByteArray("* data: LIST (\\HasNoChildren) \"/\" _SB/a[b");
    QTest::newRow("unpaired [ before extended data")
        << QByteArray("* LIST () \"/\" a[b (\"CHILDINFO\" (\"SUBSCRIBED\"))\r\n")
        << QByteArray("* data: LIST () \"/\" a[b (\"CHILDINFO\" (\"SUBSCRIBED\"))");
    // Only BODY, BINARY and their variants open a section with "["; elsewhere "[" is an ATOM-CHAR
    // and reading to the next "]" would swallow the items after it.
    QTest::newRow("flag with [ before more items")
        << QByteArray("* 1 FETCH (FLAGS (k[1) UID 7 X-GM-LABELS (x]))\r\n")
        << QByteArray("* data: 1 FETCH (FLAGS (k[1) UID 7 X-GM-LABELS (x]))");
    // The nearest "]" after the mailbox name sits inside a quoted string, so a search for it would
    // run into the extended data.
    QTest::newRow("mailbox with [ before extended data holding ]")
        << QByteArray("* LIST () \"/\" a[b (\"OLDNAME\" (\"c]d\"))\r\n")
        << QByteArray("* data: LIST () \"/\" a[b (\"OLDNAME\" (\"c]d\"))");
    // The flags are two atoms, "[a" and "b]", split at the space, whereas the space inside the
    // section name further on splits nothing.
    QTest::newRow("flags with [ and ] among sections")
        << QByteArray("* 2 FETCH (FLAGS (\\Seen [a b]) BODY.PEEK[HEADER.FIELDS (A B)] {0}\r\n UID 4)\r\n")
        << QByteArray("* data: 2 FETCH (FLAGS (\\Seen [a b]) BODY.PEEK[HEADER.FIELDS (A B)] \"\" UID 4)");
    QTest::newRow("binary size section") << QByteArray("* 3 FETCH (binary.size[1] 5 UID 2)\r\n")
                                         << QByteArray("* data: 3 FETCH (binary.size[1] 5 UID 2)");
    // BODY[ would open a section, but no "]" follows. The parser must then neither fail nor take
    // in the parenthesis that closes the list.
    QTest::newRow("body atom without a section end")
        << QByteArray("* 3 FETCH (X BODY[ UID 2)\r\n") << QByteArray("* data: 3 FETCH (X BODY[ UID 2)");
    // Inside a response code "]" still ends it; the text after it is free.
    QTest::newRow("code ends at ], text holds ]") << QByteArray("C3 NO [BADCHARSET (UTF-8)] no ] here\r\n")
                                                  << QByteArray("C3 NO [BADCHARSET (UTF-8)] «no ] here»");
    // The first "]" ends the code, so the argument is 9 and the second one begins the human text.
    QTest::newRow("code argument ends at ]")
        << QByteArray("* OK [UIDNEXT 9]] odd\r\n") << QByteArray("* OK [UIDNEXT 9] «] odd»");

    // RFC 3516 literal8, as IMAP4rev2 servers send BINARY sections.
    QTest::newRow("literal8") << QByteArrayLiteral("* 5 FETCH (BINARY[2] ~{4}\r\na\0c\n UID 9)\r\n")
                              << QByteArrayLiteral("* data: 5 FETCH (BINARY[2] \"a\0c\n\" UID 9)");
    QTest::newRow("empty literal8 body section")
        << QByteArray("* 5 FETCH (BODY[2] ~{0}\r\n)\r\n") << QByteArray("* data: 5 FETCH (BODY[2] \"\")");
    // A tilde starts a literal8 when a brace follows; here it is an ordinary first character of a
    // name.
    QTest::newRow("tilde atom is no literal8")
        << QByteArray("* LIST () \"/\" ~user\r\n") << QByteArray("* data: LIST () \"/\" ~user");
}

void TestImapParser::parsesResponses() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, expected);
    try {
        QCOMPARE(dump(TImapParser::parse(raw)), expected);
    } catch (const EImapError& e) {
        // Turning the exception into a failure reports the parser's own message for this row
        // instead of letting it escape the slot.
        QFAIL(e.what());
    }
}

// The dump goes through humanText(), so the unsplit text with its code in front needs a check of
// its own.
void TestImapParser::keepsFullStatusText() {
    const TImapResponse r =
        TImapParser::parse("C9 NO [CANNOT] Invalid mailbox name: adjacent separators\r\n");
    QCOMPARE(r.text, QByteArray("[CANNOT] Invalid mailbox name: adjacent separators"));
    QCOMPARE(r.humanText(), QByteArray("Invalid mailbox name: adjacent separators"));
}

// The data list keeps the leading number and the name as its first entries, so for "42 fetch (UID
// 9)" the list is at index 2 and the 9 is its item 1. name() gives upper case even though the wire
// has lower case.
void TestImapParser::numberAndName() {
    const TImapResponse fetch = TImapParser::parse("* 42 fetch (UID 9)\r\n");
    QCOMPARE(fetch.number(), std::optional<quint32>(42));
    QCOMPARE(fetch.name(), QByteArray("FETCH"));
    QCOMPARE(fetch.data.at(2).items.at(1).kind, ImapValue::Kind::Number);
    const TImapResponse list = TImapParser::parse("* LIST () \"/\" 2024\r\n");
    // The response starts with its name, so there is no number; digits later in the line do not
    // count as one.
    QCOMPARE(list.number(), std::nullopt);
    QCOMPARE(list.name(), QByteArray("LIST"));
    // An unquoted mailbox name made of digits must still be usable as text, with the digits as
    // sent.
    QVERIFY(list.data.at(3).isText());
    QCOMPARE(list.data.at(3).text, QByteArray("2024"));
}

// The dump cannot show where an atom ends: count the FETCH items and name the flag.
void TestImapParser::bracketOpensOnlySections_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArrayList>("names");

    // clang-format off
    QTest::newRow("flag with [") << QByteArray("* 1 FETCH (FLAGS (k[1) UID 7 X-GM-LABELS (x]))\r\n") << QByteArrayList{"FLAGS", "UID", "X-GM-LABELS"};
    // Reading from the flag's "[" to the next "]" would make "k[1) BODY[1]" one atom and lose both
    // the end of the flag list and the section.
    QTest::newRow("flag with [ before a section") << QByteArray("* 2 FETCH (FLAGS (k[1) BODY[1] {0}\r\n UID 4)\r\n") << QByteArrayList{"FLAGS", "BODY[1]", "UID"};
    QTest::newRow("section with a header list") << QByteArray("* 3 FETCH (BODY.PEEK[HEADER.FIELDS (A B)]<0> {0}\r\n UID 4)\r\n") << QByteArrayList{"BODY.PEEK[HEADER.FIELDS (A B)]<0>", "UID"};
    // clang-format on
}

// Checks where atoms end by position: the third value is the FETCH list, in which names stand at
// even and their values at odd indexes. One atom that swallows its neighbours shifts or drops the
// names after it.
void TestImapParser::bracketOpensOnlySections() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArrayList, names);
    const TImapResponse r = TImapParser::parse(raw);
    // Number, FETCH and the list. Checked first because the next line indexes the third entry.
    QCOMPARE(r.data.size(), 3);
    const QList<ImapValue>& items = r.data[2].items;
    QByteArrayList got;
    for (qsizetype i = 0; i < items.size(); i += 2)
        got << items[i].text;
    QCOMPARE(got, names);
    // In rows that start with FLAGS the first value is the flag list, whose flag must stop before
    // the closing parenthesis.
    if (names.first() == "FLAGS")
        QCOMPARE(items[1].items.first().text, QByteArray("k[1"));
}

// The reason is a part of the expected message, the last column its exact tail: the faulty line in
// quotes, without its line end.
void TestImapParser::rejectsMalformed_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("unterminated list")
        << QByteArray("* 1 FETCH (UID 5\r\n") << "unterminated parenthesised list"
        << "\"* 1 FETCH (UID 5\"";
    QTest::newRow("unterminated quote")
        << QByteArray("* LIST () \"/\" \"abc\r\n") << "unterminated quoted string"
        << "\"* LIST () \"/\" \"abc\"";
    QTest::newRow("unknown tagged") << QByteArray("C1 FOO bar\r\n") << "must be OK, NO or BAD"
                                    << "\"C1 FOO bar\"";
    // Ten bytes are announced but six are left, line end included. The message quotes the line
    // where the literal's content begins, not the one that announced it.
    QTest::newRow("short literal") << QByteArray("* 1 FETCH (BODY[1] {10}\r\nabc)\r\n")
                                   << "literal shorter than announced"
                                   << "\"abc)\"";
    QTest::newRow("bad literal length") << QByteArray("* 1 FETCH (A {x}\r\n") << "malformed literal length"
                                        << "\"* 1 FETCH (A {x}\"";
    // The content of a literal starts on the next line, so anything between the brace and the line
    // end is an error.
    QTest::newRow("literal not at line end")
        << QByteArray("* 1 FETCH (A {1} b)\r\n") << "a literal length must end its line"
        << "\"* 1 FETCH (A {1} b)\"";
    QTest::newRow("no tag") << QByteArray("garbage\r\n") << "expected a space after the tag"
                            << "\"garbage\"";
    QTest::newRow("star without space") << QByteArray("*OK\r\n") << "expected a space after \"*\""
                                        << "\"*OK\"";
    // The trailing space survives in the quotation, which shows that just the line end is cut off.
    QTest::newRow("empty untagged") << QByteArray("* \r\n") << "empty untagged response"
                                    << "\"* \"";
    QTest::newRow("stray paren") << QByteArray("* 1 FETCH (UID 5))\r\n") << "unexpected \")\""
                                 << "\"* 1 FETCH (UID 5))\"";
    // The raw byte must not reach the message; it is written there as a visible escape of four
    // characters.
    QTest::newRow("control character") << QByteArray("* 1 FETCH (UID\x01 5)\r\n") << "control character"
                                       << "\"* 1 FETCH (UID\\x01 5)\"";
    QTest::newRow("unterminated code") << QByteArray("* OK [ALERT no end\r\n") << "unterminated response code"
                                       << "\"* OK [ALERT no end\"";
    // The six-byte literal is complete, with line ends of its own. The quotation starts right
    // after it, so header content does not end up in the error text.
    QTest::newRow("fault after a literal")
        << QByteArray("* 1 FETCH (RFC822.HEADER {6}\r\nab\r\n\r\n \"x)\r\n") << "unterminated quoted string"
        << "\" \"x)\"";
    // A tag must be followed by a status; data such as EXISTS is accepted in untagged responses.
    QTest::newRow("tagged data") << QByteArray("C2 3 EXISTS\r\n") << "must be OK, NO or BAD"
                                 << "\"C2 3 EXISTS\"";
    QTest::newRow("bad literal8 length")
        << QByteArray("* 1 FETCH (BINARY[1] ~{x}\r\n") << "malformed literal length"
        << "\"* 1 FETCH (BINARY[1] ~{x}\"";
    QTest::newRow("short literal8") << QByteArray("* 1 FETCH (BINARY[1] ~{9}\r\nabc)\r\n")
                                    << "literal shorter than announced"
                                    << "\"abc)\"";
}

void TestImapParser::rejectsMalformed() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, reason);
    QFETCH(QString, quoted);
    try {
        const TImapResponse r = TImapParser::parse(raw);
        QFAIL("parsed without error");
    } catch (const EImapError& e) {
        const QString message = QString::fromUtf8(e.what());
        // The three checks pin the fixed opening, the reason somewhere after it, and the quotation
        // at the very end. Each passes the whole message along, so a failing row shows what was
        // really thrown.
        QVERIFY2(message.startsWith("The server sent a reply that breaks the IMAP grammar"), e.what());
        QVERIFY2(message.contains(reason), e.what());
        QVERIFY2(message.endsWith(": " + quoted), e.what());
    }
}

void TestImapParser::rejectsHostileNesting() {
    // The parentheses balance, so nothing but their depth can be refused. A parser that recursed
    // once per level without a limit could run out of stack here.
    const QByteArray raw = "* X " + QByteArray(100000, '(') + QByteArray(100000, ')') + "\r\n";
    QVERIFY_THROWS_EXCEPTION(EImapError, TImapParser::parse(raw));
    // A long line is cut in the message rather than quoted whole.
    try {
        TImapParser::parse(raw);
    } catch (const EImapError& e) {
        QVERIFY(QByteArray(e.what()).endsWith("(line cut)"));
        // The input is about 200,000 bytes, so a bound of 400 shows that the message does not grow
        // with the line.
        QVERIFY(qstrlen(e.what()) < 400);
    }
}

// The count the budget is judged by is never below what the heap really holds, and a reply that
// would cost more than its budget stops before it has.
void TestImapParser::countsWhatItHolds_data() {
    // Three rows hold very many tiny values, where the bookkeeping per value outweighs the text;
    // the last holds one large string, where the bytes themselves dominate.
    QTest::addColumn<QByteArray>("raw");

    // clang-format off
    QTest::newRow("flags of one letter") << "* FLAGS (" + QByteArray("k ").repeated(100000) + ")\r\n";
    QTest::newRow("search numbers") << "* SEARCH" + QByteArray(" 7").repeated(100000) + "\r\n";
    // Each of the 50,000 groups is a list holding an empty list, which gives 100,000 lists without
    // any text.
    QTest::newRow("nested lists") << "* X " + QByteArray("(()) ").repeated(50000) + "\r\n";
    QTest::newRow("literal") << QByteArray("* 1 FETCH (RFC822.HEADER {1000000}\r\n") + QByteArray(1000000, 'h') + ")\r\n";
    // clang-format on
}

void TestImapParser::countsWhatItHolds() {
    QFETCH(QByteArray, raw);
    // glibc reports blocks within its arenas and blocks mapped on their own separately. Both are
    // added, since a large buffer such as the million-byte literal may be mapped.
    const auto heap = [] { return qint64(mallinfo2().uordblks + mallinfo2().hblkhd); };
    const qint64 before = heap();
    const TImapResponse r = TImapParser::parse(raw);
    // The response must still be alive here, or its memory would already have been returned. The
    // raw bytes were allocated before the first reading and so do not count.
    const qint64 held = heap() - before;
    QVERIFY2(r.heldBytes >= held, qPrintable(QStringLiteral("%1 < %2").arg(r.heldBytes).arg(held)));
    QVERIFY_THROWS_EXCEPTION(EImapTooLarge, TImapParser::parse(raw, r.heldBytes / 2));
    // A budget equal to the count is enough, so the limit is inclusive, and parsing the same bytes
    // again must give the same count.
    QCOMPARE(TImapParser::parse(raw, r.heldBytes).heldBytes, r.heldBytes);
}

// Runs the slots under a QCoreApplication, without a display. The include after it is needed
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestImapParser)
#include "tst_imapparser.moc"
