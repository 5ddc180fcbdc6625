// SPDX-License-Identifier: GPL-3.0-or-later
// What a writer of a base calls so that the base's state before the change can be taken back: the
// file layer knows the moment a base is about to be touched, the keeper knows where and how the old
// state is kept. A keep call that fails must stop the change: the base is not changed without its
// state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

class ChangeKeeper {
public:
    virtual ~ChangeKeeper() = default;
    // The file a rewrite is about to replace (`real`: the file itself, not a link to it);
    // `replacement`, the file that will stand in its place, tells how the base ends after it.
    virtual bool keepWhole(const std::string& real, const std::string& replacement) = 0;
    // The base as its first `length` bytes followed by `tail`, before bytes past `length` change.
    virtual bool keepTail(std::uint64_t length, std::string_view tail) = 0;
    // The change is over, whether it reached the base or not.
    virtual void settle() = 0;
};

} // namespace zd
