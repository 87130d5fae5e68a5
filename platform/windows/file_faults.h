// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The file faults of Windows: the codes of GetLastError as the fault kinds of
// the seam.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace quarre::windows {

// The fault a system error code stands for: None for 0, Other for one
// without a row.
[[nodiscard]] FileFault file_fault_of(DWORD error);

}  // namespace quarre::windows
