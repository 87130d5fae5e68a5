// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The harness owns its descriptors as the program owns its own.
#pragma once

#include "platform/posix/unique_fd.h"

namespace quarre::e2e {

using posix::UniqueFd;

}  // namespace quarre::e2e
