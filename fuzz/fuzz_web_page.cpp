// Bytes of a web page's answer: the first byte picks HTML, PDF or plain text; the page shows them or its failure
// page, and lays them out.
#include <cstddef>
#include <cstdint>

#include "base/Data.h"
#include "ui/WebView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* kTypes[] = {"text/html; charset=utf-8", "application/pdf", "text/plain"};
    static auto web = ui::WebView::create({0, 0, 375, 600});
    web->showData(base::Data(data + 1, size - 1), kTypes[data[0] % 3]);
    web->layoutIfNeeded();
    volatile auto length = web->displayedText().size();
    (void)length;
    return 0;
}
