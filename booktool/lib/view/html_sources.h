// The page's template, styles and script, from booktool/lib/view/html/ as
// they are in the source tree: CMake writes them into the program at
// build time (cmake/embed_sources.cmake), each as pieces of text that end
// with a null pointer.
#ifndef BOOKTOOL_HTML_SOURCES_H
#define BOOKTOOL_HTML_SOURCES_H

extern const char *const page_html_source[];
extern const char *const page_css_source[];
extern const char *const page_rules_source[];
extern const char *const page_js_source[];

#endif
