// The pictures a gallery of FILEs shows: a folder's art files, the page's folder, each entry.
#include "gallery_files.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "format_choice.hpp"
#include "output_name.hpp"
#include "quoting.hpp"
#include "read_pack.hpp"
#include "sauce_text.hpp"

namespace glyph2png {

bool names_a_format(const std::string& name) {
  if (named_as_png(name) || consoleart::ends_with_folded(name, ".html")) return false;
  // format_for reads every name that says nothing as .apf: only a name that ends so says it.
  return consoleart::format_for(name) != consoleart::Format::apf || consoleart::ends_with_folded(name, ".apf");
}

consoleart::Result<std::vector<std::string>> gallery_files(const std::vector<std::string>& given) {
  std::vector<std::string> files;
  for (const std::string& file : given) {
    struct stat status {};
    if (file == standard_stream_name || stat(file.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      files.push_back(file);
      continue;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(file.c_str()), closedir);
    if (!folder) {
      return consoleart::failure(consoleart::Why::system,
                                 "the folder " + consoleart::quoted(file) + " cannot be listed: " + std::strerror(errno));
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder.get())) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;
      const std::string path = file + (file.back() == '/' ? "" : "/") + name;
      // A pack in the folder is taken as a pack FILE is: its own folder and page beside it.
      if (!names_a_format(name) && !consoleart::names_a_pack(path)) continue;
      struct stat member {};
      if (stat(path.c_str(), &member) == 0 && S_ISREG(member.st_mode)) names.push_back(path);
    }
    std::sort(names.begin(), names.end());
    files.insert(files.end(), names.begin(), names.end());
  }
  return files;
}

std::string folder_of(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::string last_component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The real path of a folder, or the path itself when it has none.
std::string real_folder(const std::string& folder) {
  const std::unique_ptr<char, void (*)(void*)> real(realpath(folder.c_str(), nullptr), std::free);
  return real ? std::string{real.get()} : folder;
}

}  // namespace

consoleart::Result<std::string> gallery_folder(const std::vector<std::string>& files, const std::string& output_dir) {
  if (!output_dir.empty() || files.empty()) return output_dir;
  const std::string first = real_folder(folder_of(files.front()));
  for (const std::string& file : files) {
    if (real_folder(folder_of(file)) != first) {
      return consoleart::failure(consoleart::Why::refused,
                                 "--gallery puts its page beside the PNGs, and these FILEs are in more than one "
                                 "folder: give one with -d/--output-dir");
    }
  }
  return folder_of(files.front());
}

std::string page_link(const std::string& page_folder, const std::string& pack_folder) {
  if (real_folder(folder_of(pack_folder)) != real_folder(page_folder.empty() ? "." : page_folder)) return "";
  return last_component(pack_folder) + "/" + gallery_name;
}

std::string gallery_heading(const std::string& folder) { return last_component(real_folder(folder)); }

namespace {

// The entry's cells, pixels and SAUCE's fields, from the picture; its paths and name are the caller's.
GalleryEntry entry_of(const Picture& picture) {
  GalleryEntry entry;
  entry.columns = picture.columns;
  entry.rows = picture.rows;
  entry.picture_width = picture.width;
  entry.picture_height = picture.height;
  entry.thumbnail_width = picture.thumbnail_width;
  entry.thumbnail_height = picture.thumbnail_height;
  entry.sauce = picture.sauce.present;
  for (const TextChunk& text : sauce_texts(picture.sauce)) {
    if (text.keyword == "Title") entry.title = text.text;
    if (text.keyword == "Author") entry.author = text.text;
    if (text.keyword == "Group") entry.group = text.text;
    if (text.keyword == "Creation Time") entry.date = text.text;
  }
  return entry;
}

// path below folder: what follows "folder/" (the whole path when it is not there).
std::string below(const std::string& folder, const std::string& path) {
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

}  // namespace

GalleryEntry gallery_entry(const std::string& file, const Picture& picture) {
  GalleryEntry entry = entry_of(picture);
  entry.picture = last_component(picture.output);
  entry.thumbnail = last_component(picture.thumbnail);
  entry.name = last_component(file);
  return entry;
}

GalleryEntry member_entry(const std::string& name, const std::string& folder, const Picture& picture) {
  GalleryEntry entry = entry_of(picture);
  entry.picture = below(folder, picture.output);
  entry.thumbnail = below(folder, picture.thumbnail);
  entry.name = name;
  return entry;
}

}  // namespace glyph2png
