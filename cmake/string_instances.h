// Read before every C++ source of the setup program's Windows release build.
//
// The C++ library declares the members of std::string as compiled into the
// library, so a statically linked program carries the library's copy of all of
// them: the linker cannot drop single members, as each one has unwind data.
// Without that declaration the compiler makes the members the program uses,
// and link-time optimisation keeps only those.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
