#include "IdlePage.h"

namespace server {

std::string_view IdlePageHtml()
{
    static constexpr std::string_view kPage = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Zintaro</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; }
  body {
    background: radial-gradient(ellipse at 50% 40%, #1c2230 0%, #0c0e13 60%, #000 100%);
    color: #c9d1de;
    font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif;
    display: flex; align-items: center; justify-content: center;
    -webkit-user-select: none; user-select: none; cursor: default;
  }
  main { text-align: center; padding: 0 6vw; }
  svg { width: clamp(48px, 16vmin, 88px); height: auto; display: block; margin: 0 auto 2.5vmin; }
  svg rect { fill: #3f8fd8; transform-box: fill-box; transform-origin: 50% 100%;
             animation: level 1.6s ease-in-out infinite alternate; }
  svg rect:nth-child(2) { animation-delay: -0.4s; fill: #4fa3e8; }
  svg rect:nth-child(3) { animation-delay: -0.9s; fill: #63b6f2; }
  svg rect:nth-child(4) { animation-delay: -1.3s; fill: #4fa3e8; }
  svg rect:nth-child(5) { animation-delay: -0.2s; }
  @keyframes level { from { transform: scaleY(0.35); } to { transform: scaleY(1); } }
  @media (prefers-reduced-motion: reduce) { svg rect { animation: none; } }
  h1 { margin: 0; font-size: clamp(28px, 10vmin, 52px); font-weight: 300; letter-spacing: 0.12em;
       color: #eef3fa; text-shadow: 0 0 18px rgba(63, 143, 216, 0.35); }
  p { margin: 1.6vmin 0 0; font-size: clamp(12px, 3.6vmin, 17px); color: #8e99ab; }
</style>
</head>
<body>
<main>
  <svg viewBox="0 0 50 32" aria-hidden="true">
    <rect x="1" y="6" width="6" height="26" rx="1.5"/>
    <rect x="11" y="0" width="6" height="32" rx="1.5"/>
    <rect x="21" y="10" width="6" height="22" rx="1.5"/>
    <rect x="31" y="3" width="6" height="29" rx="1.5"/>
    <rect x="41" y="12" width="6" height="20" rx="1.5"/>
  </svg>
  <h1>Zintaro</h1>
  <p>Choose a station from the stream list</p>
</main>
</body>
</html>
)html";
    return kPage;
}

} // namespace server
