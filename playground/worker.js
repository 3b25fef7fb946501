// The playground's worker: runs one program of the tool-chain's module at a
// time, away from the page, so that a long run does not freeze it. The
// module (emscripten's createQuarnToolchain, put before this file) is
// compiled once and instantiated anew for every run: each run starts from
// fresh memory and fresh files, as a program started from a shell does.
// A run gets the page's files under ROOT, runs in the directory it names,
// and gives back its exit status, the bytes it wrote to standard output and
// standard error, and every file it made or changed, read from the
// module's files byte for byte.
'use strict';

const ROOT = '/project';
// Where zsim finds <check.inc> (ZSIM_CHECK_DIR of the module's build).
const CHECK_DIR = '/usr/share/doc/quarn';

let compiled = null;
let checkInclude = '';

function writeFiles(FS, files) {
    for (const [path, bytes] of Object.entries(files)) {
        const full = ROOT + '/' + path;
        FS.mkdirTree(full.slice(0, full.lastIndexOf('/')));
        FS.writeFile(full, bytes);
    }
}

function sameBytes(a, b) {
    if (!a || a.length !== b.length)
        return false;
    for (let i = 0; i < a.length; ++i)
        if (a[i] !== b[i])
            return false;
    return true;
}

// Every regular file under directory, by its path below ROOT: its identity
// and time of change, and with contents its bytes too.
function readTree(FS, directory, prefix, found, contents) {
    for (const name of FS.readdir(directory)) {
        if (name === '.' || name === '..')
            continue;
        const full = directory + '/' + name;
        const stat = FS.stat(full);
        if (FS.isDir(stat.mode)) {
            readTree(FS, full, prefix + name + '/', found, contents);
        } else if (FS.isFile(stat.mode)) {
            found[prefix + name] = {
                identity: stat.ino + ':' + stat.mtime.getTime(),
                mode: stat.mode & 0o777,
                bytes: contents ? FS.readFile(full) : null,
            };
        }
    }
    return found;
}

async function run(request) {
    const stdout = [];
    const stderr = [];
    const started = performance.now();
    const module = await createQuarnToolchain({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
            return {};
        },
        // Standard input is empty; the streams are taken byte for byte.
        stdin: () => null,
        stdout: (byte) => stdout.push(byte & 255),
        stderr: (byte) => stderr.push(byte & 255),
    });
    const instantiated = performance.now();
    const FS = module.FS;
    FS.mkdirTree(CHECK_DIR);
    FS.writeFile(CHECK_DIR + '/check.inc', checkInclude);
    FS.mkdirTree(ROOT);
    writeFiles(FS, request.files);
    const before = readTree(FS, ROOT, '', {}, false);
    FS.chdir(request.cwd ? ROOT + '/' + request.cwd : ROOT);
    const ran = performance.now();
    const status = module.callMain(request.args);
    const ended = performance.now();
    const outputs = {};
    const modes = {};
    // A file counts as written when it is new, another file now (an output
    // is put in place by renaming), changed since, or holds other bytes.
    for (const [path, file] of Object.entries(readTree(FS, ROOT, '', {}, true))) {
        const earlier = before[path];
        if (!earlier || earlier.identity !== file.identity || !sameBytes(request.files[path], file.bytes)) {
            outputs[path] = file.bytes;
            modes[path] = file.mode;
        }
    }
    return {
        status,
        stdout: new Uint8Array(stdout),
        stderr: new Uint8Array(stderr),
        outputs,
        modes,
        milliseconds: performance.now() - started,
        // instantiating the module, writing the files, the program itself
        phases: [instantiated - started, ran - instantiated, ended - ran],
    };
}

self.onmessage = async (event) => {
    const message = event.data;
    if (message.type === 'init') {
        try {
            compiled = await WebAssembly.compile(message.wasm);
            checkInclude = message.checkInclude;
            self.postMessage({type: 'ready'});
        } catch (error) {
            self.postMessage({type: 'failed', error: String(error)});
        }
        return;
    }
    if (message.type === 'run') {
        let result;
        try {
            result = await run(message);
        } catch (error) {
            result = {status: -1, error: String(error), stdout: new Uint8Array(0),
                      stderr: new TextEncoder().encode(String(error) + '\n'), outputs: {}, modes: {}};
        }
        result.type = 'result';
        result.id = message.id;
        const transfer = [result.stdout.buffer, result.stderr.buffer];
        for (const bytes of Object.values(result.outputs))
            transfer.push(bytes.buffer);
        self.postMessage(result, transfer);
    }
};
