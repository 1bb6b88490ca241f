#pragma once

#include <optional>
#include <string>

// Checks of codec names given by Python code.
class P_TavikCodecHelper {
public:
  P_TavikCodecHelper() = delete;

  // For the operations that take only the two self-describing binary codecs:
  // "StreamBinary" for a null name (the default), the name itself for
  // "StreamTokenBinary" or "StreamBinary" (exact); for any other name,
  // "StreamRaw" included, ValueError "codec_name must be 'StreamTokenBinary'
  // or 'StreamBinary', got '<name>'." and an empty optional.
  static std::optional<std::string> checkCodecName(const char *name);
};
