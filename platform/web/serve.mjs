// Serves the built page (build-web/site) over plain http, compressed where the browser takes it.
//   node serve.mjs SITE PORT [HOST]      prints the address to open, serves until stopped
// Listens on every interface so that a phone on the same network can open the page; the address
// printed is this machine's address on that network (it opens here too), or localhost without one.
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const kTypes = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm", ".data": "application/octet-stream", ".png": "image/png",
};

export function startServer(site, port, host = "0.0.0.0") {
  const root = path.resolve(site);
  const gzipped = new Map();  // file -> [mtime, bytes]
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, "http://x").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith("/")) rel += "index.html";
    // Only files inside the site, and only of the kinds the page is made of.
    const file = path.resolve(root, "." + rel);
    const type = kTypes[path.extname(file)];
    if (!file.startsWith(root + path.sep) || !type || (req.method !== "GET" && req.method !== "HEAD")) {
      res.writeHead(404).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404).end();
        return;
      }
      const headers = { "Content-Type": type, "Cache-Control": "no-cache" };
      let body;
      if (/\bgzip\b/.test(req.headers["accept-encoding"] || "") && path.extname(file) !== ".png") {
        let z = gzipped.get(file);
        if (!z || z[0] !== st.mtimeMs) gzipped.set(file, (z = [st.mtimeMs, zlib.gzipSync(fs.readFileSync(file), { level: 9 })]));
        body = z[1];
        headers["Content-Encoding"] = "gzip";
      } else {
        body = fs.readFileSync(file);
      }
      headers["Content-Length"] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === "HEAD" ? undefined : body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

export function lanAddress() {
  for (const list of Object.values(os.networkInterfaces()))
    for (const a of list || []) if (a.family === "IPv4" && !a.internal) return a.address;
  return "localhost";
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [site, portText] = process.argv.slice(2);
  const port = Number(portText);
  if (!site || !fs.existsSync(path.join(site, "index.html")) || !Number.isInteger(port)) {
    console.error("usage: node serve.mjs SITE PORT   (SITE holds the built page: scripts/web.sh --build-only)");
    process.exit(2);
  }
  startServer(site, port).then(
    () => console.log(`Open http://${lanAddress()}:${port}/ (a phone on the same network can open it too; Ctrl+C stops)`),
    (e) => {
      console.error(`web: cannot serve on port ${port}: ${e.message}`);
      process.exit(1);
    });
}
