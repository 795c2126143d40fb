#pragma once

#include <QtGlobal>

// Base64 decoding 64 characters at a time in vector registers, for the bulk of received lines;
// padding, damage and groups cut by a line end are left to the caller. Only x86-64 CPUs with
// AVX-512 VBMI run it.
bool CpuRunsBase64Lanes();

// Decodes the groups of the alphabet and the line ends (CR, LF) between them from text up to
// end, 64 characters at a time, into out; stops at a group cut by a line end, at anything else
// outside the alphabet, or where fewer than 64 characters are left, and leaves text and out
// there. Only call it at the start of a group and where CpuRunsBase64Lanes().
void DecodeBase64Lanes(const quint8*& text, const quint8* end, char*& out);
