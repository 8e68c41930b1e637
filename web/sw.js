// The page's service worker: the page's folder from the network while there is one, and from a
// cache when there is none, so that the page runs offline after a first visit. The cache's name
// carries a hash of the build, which the build writes in below: a rebuilt page comes with a new
// worker, which fills its own cache and drops the old ones. Network first, so a rebuilt page is
// never served from the cache while the server answers.
'use strict';

const CacheName = 'ravo-@BUILD_HASH@';
// What the page needs to start (the build hashes these); anything else of the folder is kept as
// it is fetched.
const PageFiles = [
  'index.html', 'page.js', 'page.css', 'ravo.js', 'ravo.wasm', 'tables.json', 'rom.bin', 'rom.sym',
  'face.png', 'keys.png', 'overlay.png', 'manifest.webmanifest', 'ravo-192.png', 'ravo-512.png',
];

const folder = new URL('./', self.registration.scope);
const pageUrl = new URL('index.html', folder).href;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CacheName);
    // Around the browser's own cache, so that the files are this build's.
    await cache.addAll(PageFiles.map((f) => new Request(new URL(f, folder), { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('ravo-') && name !== CacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// A navigation to the folder itself or to its index.html, whatever the query, is the page.
function pageKey(request, url) {
  if (request.mode !== 'navigate') return null;
  const path = url.pathname;
  return path === folder.pathname || path === `${folder.pathname}index.html` ? pageUrl : null;
}

async function answer(request) {
  const url = new URL(request.url);
  const key = pageKey(request, url) || (url.search ? null : request.url);
  const cache = await caches.open(CacheName);
  try {
    const response = await fetch(request);
    if (response.ok && key) await cache.put(key, response.clone());
    return response;
  } catch (e) {
    const kept = await cache.match(key || request, { ignoreSearch: true });
    if (kept) return kept;
    throw e;
  }
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== folder.origin ||
      !url.pathname.startsWith(folder.pathname)) {
    return;
  }
  event.respondWith(answer(event.request));
});
