// The journal tests' temporary folders: the shared one of the test support.
#pragma once

#include "tests/support/temp_folder.h"

namespace orv::journal {

using TempFolder = orv::test::TempFolder;

}  // namespace orv::journal
