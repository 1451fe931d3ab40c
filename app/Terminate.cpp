// The run-time's default terminate handler names the escaping exception's type
// on stderr, which a GUI program does not have, and pulls the whole C++
// demangler (about 46 KB) into the exe for that. Ending at once does the same
// for a windowed program; nothing here is expected to reach it, since every
// callback and thread entry catches what it throws.
#include <cstdlib>

namespace __gnu_cxx {
// NOLINTNEXTLINE(bugprone-reserved-identifier): the run-time's own name, replaced on purpose
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
