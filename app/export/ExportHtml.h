// ExportHtml: a note document as an HTML page in UTF-8, with a style sheet
// (every text and paragraph style a class) or simplified (the look written
// into each paragraph and run with plain tags and attributes). Pictures are
// separate files: the page refers to each by the images prefix followed by
// its number from 1 and its extension (image1.png, image2.jpg ...), and the
// writer hands their bytes back for the caller to store, as PNG for a kind
// the page's readers do not show.
#pragma once

#include <QPalette>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"
#include "app/editing/PictureKinds.h"

namespace qbx {

struct THtmlOptions {
  bool Styles = true;        // with a style sheet; false for simplified HTML
  std::string Title;         // the page's title, UTF-8
  std::string ImagesPrefix;  // relative to the page, "/" between folders
  // With Styles: the style sheet the page links to instead of carrying the
  // classes of its styles (relative to the page); empty for none.
  std::string ExternalStyleSheet;
  // Gives the address written for a link's target; unset, the target is
  // written as it is.
  std::function<std::string(const std::string& Target)> OnWriteHyperlink;
  // Stores a picture the first time the page shows it and gives the address
  // the page writes for it; unset, pictures are files named by the images
  // prefix and handed back in the page's Pictures.
  std::function<std::string(const TNotePicture& Picture)> OnSavePicture;
  // Who shows the page: pictures of a kind they do not show are handed back
  // as PNG (a picture that does not decode as it is).
  TPictureReaders Readers = TPictureReaders::WebBrowser;
};

struct THtmlPicture {
  std::string FileName;  // the images prefix, the number and the extension
  // Into the written document, or into Converted for a picture written in
  // another kind.
  const std::vector<uint8_t>* Bytes = nullptr;
  std::shared_ptr<const std::vector<uint8_t>> Converted;
};

struct THtmlPage {
  std::string Html;
  std::vector<THtmlPicture> Pictures;  // each picture the page shows, once
};

// The classes of the text styles (.ts0 ...) and paragraph styles (.ps0 ...)
// of Styles, the rules a page with styles carries or links to.
std::string StyleClassesCss(const TNoteStyles& Styles, const QPalette& Palette);

THtmlPage WriteHtml(const TNoteDocument& Doc, const THtmlOptions& Options, const QPalette& Palette);

// Writes the page as FileName and each picture as its name relative to
// the page's folder; raises plat::Exception when a file cannot be written
// (a picture whose folder is missing included).
void SaveHtmlFile(const std::string& FileName, const TNoteDocument& Doc, const THtmlOptions& Options,
                  const QPalette& Palette);

}  // namespace qbx
