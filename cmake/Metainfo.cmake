# Writes the store metadata from its template:
#   cmake -DIN=<template> -DOUT=<file> -DAPP_ID=<id> [-DWEB=<https address>] -P Metainfo.cmake
# The screenshots and the home page lie on the web site; a build without one leaves them out,
# as it does for an address that isn't https, which the app never asks either.
file(READ "${IN}" text)
string(REGEX REPLACE "/+$" "" WEB "${WEB}")
if(NOT WEB MATCHES "^https://[^/]")
  set(WEB "")
  string(REGEX REPLACE "[ ]*<!-- web -->.*<!-- /web -->\n" "" text "${text}")
else()
  string(REGEX REPLACE "[ ]*<!-- /?web -->\n" "" text "${text}")
endif()
string(REPLACE "@KESTROVE_APP_ID@" "${APP_ID}" text "${text}")
string(REPLACE "@KESTROVE_WEB@" "${WEB}" text "${text}")
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
