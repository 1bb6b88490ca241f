# JSON text and BSON of values and types come from nlohmann/json. The exact
# release is pinned: error texts of the library (parse errors, BSON range
# errors, invalid UTF-8) reach callers unchanged, so they are part of what the
# system answers.
find_package(nlohmann_json 3.11.2 EXACT REQUIRED)
target_link_libraries(tavik PUBLIC nlohmann_json::nlohmann_json)
