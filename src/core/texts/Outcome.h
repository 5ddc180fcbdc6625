// SPDX-License-Identifier: GPL-3.0-or-later
// How an operation ended, as every front says it: one of a few kinds, the player's text, and the
// operating system's cause of the call that failed. The windows show the cause under the text;
// the command line maps the kind to its exit status in one place.
#pragma once

#include <string>

namespace zd {

struct Outcome {
    enum class Kind {
        Done,         // the operation did what was asked
        NothingFound, // nothing to act on: no record matched (a result, not an error)
        Refused,      // the operation would not or could not act (the text says why)
        BadInput,     // a value the player gave cannot be used
        WriteFailed,  // a file could not be written; the files are as they were
    };
    Kind kind = Kind::Done;
    std::string text;  // what the player reads about the end (Windows-1251); may be empty when done
    std::string cause; // the system's cause of the failing call, in the program's words; empty when none

    bool done() const { return kind == Kind::Done; }
    // Refusals, bad input and write failures: said as errors.
    bool failed() const { return kind != Kind::Done && kind != Kind::NothingFound; }

    static Outcome Done(std::string text = {}) { return {Kind::Done, std::move(text), {}}; }
    static Outcome NothingFound(std::string text) { return {Kind::NothingFound, std::move(text), {}}; }
    static Outcome Refused(std::string text, std::string cause = {}) {
        return {Kind::Refused, std::move(text), std::move(cause)};
    }
    static Outcome BadInput(std::string text) { return {Kind::BadInput, std::move(text), {}}; }
    static Outcome WriteFailed(std::string text, std::string cause) {
        return {Kind::WriteFailed, std::move(text), std::move(cause)};
    }
};

// The line said under an outcome's text: "Причина: " and the cause; empty when there is none.
std::string causeLine(const Outcome& outcome);

} // namespace zd
