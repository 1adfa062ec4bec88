// Linked into every program of a GCC build with both AddressSanitizer and
// UndefinedBehaviorSanitizer. GCC keeps the two runtimes in two shared libraries, each with its
// own report file; the one UBSan sets from UBSAN_OPTIONS' log_path binds to ASan's setter, so UBSan
// would print its reports on stderr whatever the options say. Here UBSan's own setter is found in
// its library and given the path, so its reports land in files beside ASan's.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

__attribute__((constructor)) void setUbsanReportPath()
{
    const char *options = std::getenv("UBSAN_OPTIONS");
    if (!options)
        return;
    const std::string all = std::string(":") + options;
    const std::string key = ":log_path=";
    auto at = all.rfind(key);
    if (at == std::string::npos)
        return;
    at += key.size();
    const std::string path = all.substr(at, all.find(':', at) - at);
    void *ubsan = dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!ubsan)
        return;
    using SetReportPath = void (*)(const char *);
    if (auto set = reinterpret_cast<SetReportPath>(dlsym(ubsan, "__sanitizer_set_report_path")))
        set(path.c_str());
    dlclose(ubsan);
}

} // namespace
