/*
 * Declares lookups over a fixed table of apps, where rows are plain text pointers and the results
 * of named() and find() are self-contained ComposioApp values.
 */
#pragma once

#include "agent/apps/ComposioClient.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

// The built-in list of well-known apps, searched without the network.
namespace ComposioCatalog {

struct Row {
    // Row does not own its text: the pointers must outlive the row, as string literals do.
    const char* slug;
    const char* name;
    const char* summary;
    const char* category;
};

const std::vector<Row>& list();
const std::vector<std::string>& slugs();
const std::vector<std::string>& categories();
std::optional<ComposioApp> named(std::string_view slug, const ComposioEndpoints& endpoints = {});
std::vector<ComposioApp> find(const std::optional<std::string>& search, const std::optional<std::string>& category,
                              const ComposioEndpoints& endpoints = {});

} // namespace ComposioCatalog

} // namespace didid
