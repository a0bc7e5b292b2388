// Replays a fuzz target's inputs as a plain test, for the build flavours that have no libFuzzer (gcc's sanitizers,
// release, ThreadSanitizer): every file under each directory named on the command line (recursively, in name
// order) goes once through the target's entry point. A crash, failed check or sanitizer report fails the test,
// as it would be a finding of the fuzzer; a directory that does not exist is skipped, one that holds no input
// fails (a corpus that went missing must not pass as replayed). --skip=PREFIX (before the directories) leaves out
// the inputs whose file name starts with PREFIX.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> inputsUnder(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().filename() != "README.md") inputs.push_back(it->path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    std::vector<std::string> skipped;
    for (int i = 1; i < argc; ++i) {
        if (const std::string_view argument(argv[i]); argument.starts_with("--skip=")) {
            skipped.emplace_back(argument.substr(std::strlen("--skip=")));
            continue;
        }
        const std::filesystem::path directory(argv[i]);
        if (!std::filesystem::is_directory(directory)) continue;
        for (const auto& input : inputsUnder(directory)) {
            const std::string name = input.filename().string();
            if (std::any_of(skipped.begin(), skipped.end(), [&](const std::string& prefix) { return name.starts_with(prefix); }))
                continue;
            std::ifstream file(input, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file.good() && !file.eof()) {
                std::fprintf(stderr, "cannot read %s\n", input.c_str());
                return 1;
            }
            std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no input to replay\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
