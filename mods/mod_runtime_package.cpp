// The mod package model's rules: the id and version rules and the look-ups
// of features, options and resources.
#include "mods/mod_runtime.h"

namespace Tarvex {

bool valid_id(const std::string &text) {
  if (text.empty() || text.size() > 96) return false;
  if (text.front() == '.' || text.back() == '.') return false;
  for (unsigned char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A version becomes a directory name under packages/<id>/, so it may not
// climb out of it or name an absolute path.
bool valid_version(const std::string &text) {
  if (text.empty() || text.size() > 31 || text.front() == '.') return false;
  for (unsigned char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool lower_hex(const std::string &text, size_t length) {
  if (text.size() != length) return false;
  for (unsigned char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

const Feature *find_feature(const Package &package, const std::string &feature_id) {
  for (const Feature &f : package.features)
    if (f.id == feature_id) return &f;
  return nullptr;
}

const Option *find_option(const Package &package, const std::string &feature_id, const std::string &option_id) {
  for (const Option &o : package.options)
    if (o.feature == feature_id && o.id == option_id) return &o;
  return nullptr;
}

const Resource *find_resource(const Package &package, const std::string &feature_id, const std::string &resource_id) {
  for (const Resource &r : package.resources)
    if (r.feature == feature_id && r.id == resource_id) return &r;
  return nullptr;
}

bool resource_is_directory(const Resource &resource) {
  return resource.format == "directory" || resource.format == "folder";
}

}  // namespace Tarvex
