// Wide (UTF-16) text services in place of the operating system's: conversion
// between UTF-8 and UTF-16, upper and lower case mapping by tables of our own,
// and the one collation by which all text is compared and sorted.
//
// B-tree indexes keep their keys in the order of CompareWideText, so that order
// is fixed here once and for all: it never consults the process locale or any
// system library, and it must not change between releases.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// UTF-8 -> UTF-16. Malformed input (bad lead or continuation bytes, overlong
// forms, encoded surrogates, code points above U+10FFFF) becomes U+FFFD.
std::u16string Utf8ToWide(std::string_view text);
// UTF-16 -> UTF-8. A lone surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);

// Simple (one unit to one unit) case mapping. Covers ASCII, Latin-1, Latin
// Extended-A and -B, Greek and Coptic, Cyrillic with its supplement, Latin
// Extended Additional and the full-width Latin letters; every other unit is
// left as it is. Letters without a one-unit partner (sharp s, the Greek letters
// with dialytika and tonos) keep their form.
char16_t WideCharUpper(char16_t c);
char16_t WideCharLower(char16_t c);
// Maps Length units of Buffer in place.
void CharUpperBuffW(char16_t* Buffer, size_t Length);
void CharLowerBuffW(char16_t* Buffer, size_t Length);

// The case-insensitive form of one unit: the lower case of its upper case, so
// that final sigma and sigma, long s and s, dotless i and i fold together.
char16_t WideCharFold(char16_t c);

// The engine's collation. Compares in three levels, each over the whole text:
//  1. primary: per unit, after case folding, a letter's base letter (accents
//     and the Greek tonos dropped, Cyrillic io read as ie), ordered as
//     blanks, punctuation and symbols < digits < letters (Latin, then other
//     scripts in code order);
//  2. secondary: per folded unit, a plain letter before its accented forms,
//     these in code order (so "e" < "é" < "ê");
//  3. tertiary, only when not IgnoreCase: lower case before upper case, then
//     the units themselves.
// A text that is a prefix of the other at a level is the smaller one. The
// result is < 0, 0 or > 0. With IgnoreCase two texts are equal exactly when
// their folded forms are equal; without it exactly when they are identical.
int CompareWideText(std::u16string_view Left, std::u16string_view Right, bool IgnoreCase);

}  // namespace plat
