// ExportXml: a note document as XML, UTF-8, under the root element "rvxml":
//   <styles>      <textstyle no= fontname= size= bold= italic= underline=
//                  strikeout= overline= color= bgcolor= vshift= jump=/>...
//                 <parastyle no= align= leftindent= rightindent= firstindent=
//                  spacebefore= spaceafter= linespacing= bgcolor= tabs=
//                  (its own tab stops, when it has any: each a position, ":"
//                  and left, center, right or decimal, apart by spaces)/>...
//                 <liststyle no= kind= level= startfrom= prefix= suffix=/>...
//   <background color= style= ("none" or "tiled") image= (the background
//               picture's file, when there is one) left= top= right= bottom=/>
//   <document>    <p style= list= (its list style) listno= (its list's
//                 number) pagebreak=> with <t style= link=>text</t>, <tab/>,
//                 <br/> (a line break inside the paragraph), <anchor name=/>,
//                 <img style= src= width= height= link=/> and <hr style=
//                 width= linestyle= color= link=/>; and
//                 <table rows= cols= border= padding= spacing= width= bgcolor=
//                 bordercolor= cellborder= headingrows=> with <column width=/>
//                 per column and <cell row= col= rowspan= colspan= bgcolor=
//                 valign= borders=> holding
//                 blocks of their own
// Colours are #rrggbb, or "none". Pictures are files of their own beside the
// XML file, named by the images prefix, their number from 1 and their
// extension; src is that name. XmlReader reads the form back.
#pragma once

#include <QPalette>

#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"
#include "app/export/ExportHtml.h"

namespace qbx {

struct TXmlPage {
  std::string Xml;
  std::vector<THtmlPicture> Pictures;
};

TXmlPage WriteXml(const TNoteDocument& Doc, const std::string& ImagesPrefix, const QPalette& Palette);

// Writes the XML as FileName and its pictures beside it, named by the
// file's name without its extension followed by "_image"; raises
// plat::Exception when a file cannot be written.
void SaveXmlFile(const std::string& FileName, const TNoteDocument& Doc, const QPalette& Palette);

}  // namespace qbx
