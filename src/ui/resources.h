// The resources compiled from resources/tavril.qrc (help texts, icons). The
// library is static, so the linker keeps them only when some code asks for
// them: call this before reading a ":/" path. Calling it again costs nothing.
#pragma once

void init_tavril_resources();
