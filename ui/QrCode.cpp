#include "QrCode.h"

#include <qrencode.h>

#include <memory>

QrCode::Modules QrCode::encode(const std::string& text)
{
    if (text.empty())
        return {};
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                                &QRcode_free);
    if (code == nullptr)
        return {};
    // Each module is one byte whose lowest bit is its colour; the other bits describe its role.
    const auto width = static_cast<size_t>(code->width);
    Modules modules(width, std::vector<bool>(width));
    for (size_t row = 0; row < width; ++row)
        for (size_t column = 0; column < width; ++column)
            modules[row][column] = (code->data[row * width + column] & 1) != 0;
    return modules;
}
